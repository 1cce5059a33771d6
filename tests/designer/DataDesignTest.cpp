// SPDX-License-Identifier: Apache-2.0
// The designer's data side on the demo database (SQLite and the private PostgreSQL), driven by real
// input events on the offscreen platform: a list report made from a table and from a SELECT typed
// by hand, printed by ostrivan-print --template and read back with pdftotext; a column dragged
// from the data panel onto a band; the SQL edited in the data panel; the check with the database.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cmath>
#include <iostream>

#include "../runtime/TemplateDatabase.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "app/Application.h"
#include "designer/BackgroundRead.h"
#include "designer/ColumnWidths.h"
#include "designer/DatabaseSchema.h"
#include "designer/ListReportMaker.h"
#include "designer/TemplateColumns.h"
#include "designer/TemplateDocument.h"
#include "designer/view/ColumnTree.h"
#include "designer/view/DataPanel.h"
#include "designer/view/DesignPageView.h"
#include "designer/view/DesignerWindow.h"
#include "designer/view/NewReportDialog.h"
#include "designer/view/ReadStatus.h"

namespace ostrivan::designer {
namespace {

using test::Backend;

// The read under way on its thread has ended and what it gave is shown.
bool settled(const BackgroundRead* read) {
    return QTest::qWaitFor([read] { return !read->running(); }, 120000);
}

class DataDesign : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        ensureApplication();
        test::ownDesignerSettings(config_.path());
        db_ = std::make_unique<test::TemplateDatabase>(GetParam(), QStringList{});
        if (!db_->ready()) GTEST_SKIP() << db_->failure().toStdString();
    }

    // The template at `path` printed through the template route with the id, as pdftotext reads it.
    QString printed(const QString& path, const QString& id = QStringLiteral("1001")) {
        const QString pdf = dir_.filePath(QStringLiteral("printed.pdf"));
        QFile::remove(pdf);
        QProcess print;
        print.start(QStringLiteral(OSTRIVAN_BINARY_DIR "/tools/ostrivan-print"),
                    {"--template", path, "--udl", db_->dataLinkFile(), "--id", id, "--output", pdf});
        EXPECT_TRUE(print.waitForFinished(60000));
        EXPECT_EQ(print.exitCode(), 0) << print.readAllStandardError().toStdString();
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(text.waitForFinished(30000));
        return QString::fromUtf8(text.readAllStandardOutput());
    }

    // Drives the dialog 文件 › 从数据库新建… opens in `window` with `steps`, then clicks 生成报表.
    void makeReport(DesignerWindow& window, const std::function<void(NewReportDialog&)>& steps) {
        bool ran = false;
        test::onNextModal(&window, [&](QWidget* shown) {
            auto* dialog = qobject_cast<NewReportDialog*>(shown);
            ASSERT_NE(dialog, nullptr);
            ran = true;
            auto* link = dialog->findChild<QLineEdit*>(QStringLiteral("dataLink"));
            link->setFocus();
            link->selectAll();
            test::type(link, db_->dataLinkFile(), true);
            // The box asks the database on a thread of its own.
            ASSERT_TRUE(settled(dialog->reads()));
            steps(*dialog);
            QAbstractButton* ok =
                dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->button(QDialogButtonBox::Ok);
            if (!ok->isEnabled()) {
                ADD_FAILURE() << dialog->findChild<QLabel*>(QStringLiteral("message"))->text().toStdString();
                dialog->reject();
                return;
            }
            QTest::mouseClick(ok, Qt::LeftButton);
            if (dialog->isVisible()) {
                ADD_FAILURE() << dialog->findChild<QLabel*>(QStringLiteral("message"))->text().toStdString();
                dialog->reject();
            }
        });
        window.action("newFromDatabase")->trigger();
        ASSERT_TRUE(ran);
        // The window is the active one again, as when the dialog closes on a desktop.
        ASSERT_TRUE(test::showActive(window));
        window.page()->setFocus();
    }

    static void clickRow(QListWidget* list, const QString& text) {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        list->scrollToItem(found.front());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
    }

    // Unticks the columns named by a click on each one's check box... by the space key on it.
    static void untick(QTreeWidget* columns, const QStringList& names) {
        columns->setFocus();
        for (int i = 0; i < columns->topLevelItemCount(); ++i)
            if (names.contains(columns->topLevelItem(i)->text(0))) {
                columns->setCurrentItem(columns->topLevelItem(i));
                QTest::keyClick(columns, Qt::Key_Space);
                EXPECT_EQ(columns->topLevelItem(i)->checkState(0), Qt::Unchecked);
            }
    }

    QTemporaryDir config_, dir_;
    std::unique_ptr<test::TemplateDatabase> db_;
};

// A table picked, two of its columns left out, grouped by the order: the report reads, prints at
// once with the labels, the values (the widest on one line), each order's subtotals, the totals
// and "第 1 页 共 1 页"; its making is one undo step.
TEST_P(DataDesign, AListReportFromATableGroupedWithSubtotalsPrintsAtOnce) {
    DesignerWindow window;
    ASSERT_TRUE(test::showActive(window));
    makeReport(window, [&](NewReportDialog& dialog) {
        auto* tables = dialog.findChild<QListWidget*>(QStringLiteral("tables"));
        ASSERT_TRUE(tables->findItems(QStringLiteral("prjrepairman"), Qt::MatchExactly).size() == 1)
            << dialog.findChild<QLabel*>(QStringLiteral("message"))->text().toStdString();
        clickRow(tables, QStringLiteral("prjmaterial"));
        ASSERT_TRUE(settled(dialog.reads()));
        auto* columns = dialog.findChild<QTreeWidget*>(QStringLiteral("columns"));
        ASSERT_EQ(columns->topLevelItemCount(), 6);
        // The kinds the database gives.
        std::map<QString, QString> kinds;
        for (int i = 0; i < columns->topLevelItemCount(); ++i)
            kinds[columns->topLevelItem(i)->text(0)] = columns->topLevelItem(i)->text(1);
        EXPECT_EQ(kinds[QStringLiteral("maintain_id")], QStringLiteral("整数"));
        EXPECT_EQ(kinds[QStringLiteral("material_nm")], QStringLiteral("文本"));
        EXPECT_EQ(kinds[QStringLiteral("amount")], QStringLiteral("小数"));
        untick(columns, {QStringLiteral("team"), QStringLiteral("material_id")});
        auto* groupBy = dialog.findChild<QComboBox*>(QStringLiteral("groupBy"));
        EXPECT_EQ(groupBy->count(), 5) << "不分组 and the four columns ticked";
        groupBy->setCurrentIndex(groupBy->findText(QStringLiteral("maintain_id")));
    });
    TemplateDocument& document = window.document();
    ASSERT_TRUE(document.problems().empty()) << document.problems().front().what.toStdString();
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_EQ(window.dataLinkFile(), db_->dataLinkFile());
    const QStringList kinds{"pageHeader", "groupHeader", "detail", "groupFooter", "summary", "pageFooter"};
    ASSERT_EQ(document.bandCount(), kinds.size());
    for (int b = 0; b < document.bandCount(); ++b)
        EXPECT_EQ(document.object({b, -1}).value("kind").toString(), kinds[b]);

    // The detail's fields are as wide as the widest value measured in the report's font.
    ColumnWidths widths(ColumnWidths::reportFont(document.report()));
    const QString widestName = db_->text(
        "SELECT material_nm FROM prjmaterial ORDER BY LENGTH(material_nm) DESC, material_nm LIMIT 1");
    ASSERT_FALSE(widestName.isEmpty());
    bool found = false;
    for (int c = 0; c < document.controlCount(2); ++c) {
        const QJsonObject field = document.object({2, c});
        if (field.value("field").toString() != u"material_nm") continue;
        found = true;
        EXPECT_GE(field.value("w").toInt(), widths.textWidth(widestName));
        EXPECT_GE(field.value("h").toInt(), widths.lineHeight() - 1);
    }
    EXPECT_TRUE(found);

    const QString path = dir_.filePath(QStringLiteral("材料.rpt"));
    ASSERT_TRUE(window.saveFileAs(path));
    const QString text = printed(path);
    for (const char* expected : {"maintain_id", "material_nm", "material_nums", "amount", "第 1 页 共 1 页"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("material_id"))) << "a column left out";
    // The widest name on one line of its own.
    EXPECT_TRUE(text.contains(widestName)) << text.toStdString();
    // Each order's subtotal, and the report's total.
    for (const QString& id : {QStringLiteral("1001"), QStringLiteral("1002")}) {
        const long long rows = db_->number("SELECT COUNT(*) FROM prjmaterial WHERE maintain_id = " + id);
        const QString sum = db_->text("SELECT SUM(amount) FROM prjmaterial WHERE maintain_id = " + id);
        const QString shown = QLocale::c().toString(sum.toDouble(), 'f', 2);
        QString grouped = shown;
        if (sum.toDouble() >= 1000) grouped.insert(grouped.indexOf(u'.') - 3, u',');
        EXPECT_TRUE(text.contains(QStringLiteral("小计 %1 行").arg(rows)))
            << id.toStdString() << text.toStdString();
        EXPECT_TRUE(text.contains(grouped)) << grouped.toStdString() << "\n" << text.toStdString();
    }
    EXPECT_TRUE(
        text.contains(QStringLiteral("合计 %1 行").arg(db_->number("SELECT COUNT(*) FROM prjmaterial"))));

    // One step back: the empty new template.
    EXPECT_EQ(document.undoStack().count(), 1);
    test::press(window.page(), QKeySequence::Undo);
    EXPECT_EQ(document.undoStack().index(), 0);
    EXPECT_TRUE(document.json().value("tables").toArray().isEmpty());
}

// A SELECT typed by hand with a "?" for the work-order id: read by the template reader and the
// server, its columns listed, printed for one order. A statement the reader refuses (a write, two
// statements) is not read: the message says why and nothing is made.
TEST_P(DataDesign, AListReportFromASelectTypedByHandAndTheStatementsTheReaderRefuses) {
    DesignerWindow window;
    ASSERT_TRUE(test::showActive(window));
    makeReport(window, [&](NewReportDialog& dialog) {
        auto* query = dialog.findChild<QPlainTextEdit*>(QStringLiteral("query"));
        auto* read = dialog.findChild<QPushButton*>(QStringLiteral("readQuery"));
        auto* message = dialog.findChild<QLabel*>(QStringLiteral("message"));
        auto* columns = dialog.findChild<QTreeWidget*>(QStringLiteral("columns"));
        auto* ok =
            dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->button(QDialogButtonBox::Ok);
        const struct {
            const char* sql;
            const char* said;
        } refused[] = {{"DELETE FROM prjmaterial", "DELETE"},
                       {"SELECT 1 AS a; DROP TABLE prjconf", "只能是一条查询语句"},
                       {"SELECT no_such FROM prjmaterial", "no_such"}};
        // A statement the server works on long: the box goes on, the line says so, nothing can
        // be made meanwhile; 取消 on the line stops it (on PostgreSQL the session is idle again).
        const bool server = GetParam() != Backend::Sqlite;
        query->setFocus();
        QTest::keyClicks(
            query, server ? QStringLiteral("SELECT worker_nm FROM prjrepairman, (SELECT pg_sleep(61)) AS s")
                          : QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                                           "FROM r) SELECT max(n) AS m FROM r"));
        QTest::mouseClick(read, Qt::LeftButton);
        ASSERT_TRUE(dialog.reads()->running());
        EXPECT_FALSE(ok->isEnabled());
        const auto sleeping = [&] {
            return db_->number(
                QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                               "state = 'active' "
                               "AND pid <> pg_backend_pid() AND (strpos(query, 'pg_sleep(61)') > 0 "
                               "OR wait_event = 'PgSleep')"));  // psqlODBC's FETCH shows only its own text
        };
        if (server) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return sleeping() == 1; }, 60000));
        }
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("readStatusCancel")), Qt::LeftButton);
        EXPECT_FALSE(dialog.reads()->running());
        if (server) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return sleeping() == 0; }, 60000));
        }
        EXPECT_EQ(columns->topLevelItemCount(), 0);
        for (const auto& r : refused) {
            query->setFocus();
            query->selectAll();
            QTest::keyClicks(query, QString::fromUtf8(r.sql));
            QTest::mouseClick(read, Qt::LeftButton);
            ASSERT_TRUE(settled(dialog.reads()));
            EXPECT_TRUE(message->text().contains(QString::fromUtf8(r.said)))
                << r.sql << ": " << message->text().toStdString();
            EXPECT_EQ(columns->topLevelItemCount(), 0) << r.sql;
            EXPECT_FALSE(ok->isEnabled()) << r.sql;
        }
        // A column without a plain name cannot be a field: greyed, with the reason.
        query->selectAll();
        QTest::keyClicks(
            query,
            QStringLiteral("SELECT maintain_id, SUM(amount) * 2 FROM prjmaterial GROUP BY maintain_id"));
        QTest::mouseClick(read, Qt::LeftButton);
        ASSERT_TRUE(settled(dialog.reads()));
        ASSERT_EQ(columns->topLevelItemCount(), 2) << message->text().toStdString();
        EXPECT_FALSE(columns->topLevelItem(1)->flags() & Qt::ItemIsEnabled);
        EXPECT_TRUE(columns->topLevelItem(1)->toolTip(0).contains(QStringLiteral("别名")))
            << columns->topLevelItem(1)->toolTip(0).toStdString();
        query->selectAll();
        QTest::keyClicks(query, QStringLiteral("SELECT worker_nm, team, manhour FROM prjrepairman WHERE "
                                               "maintain_id = ? ORDER BY worker_nm"));
        QTest::mouseClick(read, Qt::LeftButton);
        ASSERT_TRUE(settled(dialog.reads()));
        ASSERT_EQ(columns->topLevelItemCount(), 3) << message->text().toStdString();
        // Grouped by a column the rows are not sorted by: said, and nothing made.
        const QString sorted = query->toPlainText();
        query->selectAll();
        QTest::keyClicks(
            query, QStringLiteral("SELECT worker_nm, team, manhour FROM prjrepairman WHERE maintain_id = ?"));
        QTest::mouseClick(read, Qt::LeftButton);
        ASSERT_TRUE(settled(dialog.reads()));
        auto* groupBy = dialog.findChild<QComboBox*>(QStringLiteral("groupBy"));
        groupBy->setCurrentIndex(groupBy->findText(QStringLiteral("team")));
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(message->text().contains(QStringLiteral("ORDER BY team")))
            << message->text().toStdString();
        groupBy->setCurrentIndex(0);
        query->selectAll();
        QTest::keyClicks(query, sorted);
        QTest::mouseClick(read, Qt::LeftButton);
        ASSERT_TRUE(settled(dialog.reads()));
        ASSERT_EQ(columns->topLevelItemCount(), 3) << message->text().toStdString();
        auto* title = dialog.findChild<QLineEdit*>(QStringLiteral("title"));
        title->setFocus();
        test::type(title, QStringLiteral("维修人员工时"));
    });
    TemplateDocument& document = window.document();
    ASSERT_TRUE(document.problems().empty()) << document.problems().front().what.toStdString();
    const QJsonObject table = document.json().value("tables").toArray().at(0).toObject();
    EXPECT_EQ(table.value("name").toString(), QStringLiteral("命令"));
    EXPECT_EQ(table.value("parameters").toArray(), QJsonArray{QStringLiteral("MaintainId")});
    const QString path = dir_.filePath(QStringLiteral("人员.rpt"));
    ASSERT_TRUE(window.saveFileAs(path));
    const QString text = printed(path, QStringLiteral("1002"));
    EXPECT_TRUE(text.contains(QStringLiteral("维修人员工时"))) << text.toStdString();
    for (const QStringList& row :
         db_->rows("SELECT worker_nm, team FROM prjrepairman WHERE maintain_id = 1002 ORDER BY worker_nm")) {
        EXPECT_TRUE(text.contains(row[0])) << row[0].toStdString();
    }
    const QString other = db_->text(
        "SELECT worker_nm FROM prjrepairman WHERE maintain_id = 1001 AND worker_nm NOT IN "
        "(SELECT worker_nm FROM prjrepairman WHERE maintain_id = 1002) LIMIT 1");
    if (!other.isEmpty()) {
        EXPECT_FALSE(text.contains(other)) << "another order's worker";
    }
}

// The data panel of a template with a command table: its columns from the database, one dragged
// onto the detail band (the field where it is let go, its label in the page header, one undo
// step); the SQL edited (the reader's problem at once, one undo step); the field pickers' columns;
// 报表 › 检查 with the database listing a field the table lacks and a statement the server refuses,
// each with its path, a click on one picking the control.
TEST_P(DataDesign, TheDataPanelsColumnsDraggedOntoABandItsSqlEditedAndTheCheckWithTheDatabase) {
    const QString path = dir_.filePath(QStringLiteral("人员.rpt"));
    test::writeFile(
        path,
        test::templateJson(
            QStringLiteral(R"({"name": "MaintainId", "kind": "number"})"),
            QStringLiteral(
                R"({"name": "命令", "sql": "SELECT worker_nm, manhour FROM prjrepairman WHERE maintain_id = ?", "parameters": ["MaintainId"]})"),
            QStringLiteral("命令"),
            QStringLiteral(R"({"name": "Head", "kind": "pageHeader", "height": 150, "controls": [
              {"name": "HName", "kind": "TQRLabel", "caption": "姓名", "x": 0, "y": 90, "w": 300, "h": 45}]},
           {"name": "Row", "kind": "detail", "height": 80, "controls": [
              {"name": "Name", "kind": "TQRDBText", "field": "worker_nm", "x": 0, "y": 10, "w": 300, "h": 45}]})")));
    DesignerWindow window;
    ASSERT_TRUE(window.openFile(path));
    ASSERT_TRUE(test::showActive(window));
    window.setDataLinkFile(db_->dataLinkFile());
    DataPanel* panel = window.dataPanel();
    ASSERT_TRUE(settled(panel->columnReads()));
    ASSERT_EQ(panel->shownTable(), 0);
    ColumnTree* tree = panel->columnTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2)
        << panel->findChild<QLabel*>(QStringLiteral("columnsMessage"))->text().toStdString();
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("manhour"));
    EXPECT_EQ(tree->topLevelItem(1)->text(1), QStringLiteral("小数"));
    // The field pickers' columns, by the key's path.
    const QStringList both{QStringLiteral("worker_nm"), QStringLiteral("manhour")};
    EXPECT_EQ(window.columns().fieldsFor(window.document(), {1, 0}), both);
    for (const char* key : {"$.layout.bands[1].controls[0].field", "$.layout.bands[0].groupBy",
                            "$.layout.report.totals[0].value", "$.tables[0].orderBy[0]"})
        EXPECT_EQ(window.columns().fieldsAt(window.document(), QString::fromUtf8(key)), both) << key;
    EXPECT_TRUE(
        window.columns().fieldsAt(window.document(), QStringLiteral("$.tables[3].orderBy[0]")).isEmpty());

    // What the tree's drag carries, let go over the detail band 40 mm from its left.
    TemplateDocument& document = window.document();
    DesignPageView* page = window.page();
    std::unique_ptr<QMimeData> carried(tree->columnData(QStringLiteral("manhour")));
    ASSERT_NE(carried, nullptr);
    const QRect detail = page->itemRect({1, -1});
    const QPoint at = detail.topLeft() +
                      QPoint(int(std::lround(400 * page->scale())), int(std::lround(10 * page->scale())));
    QDragEnterEvent enter(at, Qt::CopyAction, carried.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(page, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, carried.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(page, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(document.controlCount(1), 2);
    ASSERT_EQ(document.controlCount(0), 2);
    const QJsonObject field = document.object({1, 1}), label = document.object({0, 1});
    EXPECT_EQ(field.value("kind").toString(), QStringLiteral("TQRDBText"));
    EXPECT_EQ(field.value("field").toString(), QStringLiteral("manhour"));
    EXPECT_EQ(field.value("x").toInt(), 400);
    EXPECT_FALSE(field.contains("dataSet")) << "the band reads its table already";
    EXPECT_EQ(label.value("caption").toString(), QStringLiteral("manhour"));
    EXPECT_EQ(label.value("x").toInt(), 400);
    EXPECT_EQ(label.value("y").toInt(), 90) << "on the labels' line";
    EXPECT_EQ(page->selection(), std::vector<DesignItem>{DesignItem({1, 1})});
    EXPECT_TRUE(document.problems().empty()) << document.problems().front().what.toStdString();
    // Not over a band: refused.
    QDragEnterEvent outside(QPoint(2, 2), Qt::CopyAction, carried.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(page, &outside);
    EXPECT_FALSE(outside.isAccepted());
    test::press(page, QKeySequence::Undo);
    EXPECT_EQ(document.controlCount(1), 1);
    EXPECT_EQ(document.controlCount(0), 1);
    EXPECT_FALSE(window.isWindowModified());

    // The SQL typed: a second statement is the reader's problem at once, under the editor and in
    // the problems list; typing is one undo step.
    QPlainTextEdit* sql = panel->sqlEditor();
    sql->setFocus();
    sql->moveCursor(QTextCursor::End);
    QTest::keyClicks(sql, QStringLiteral("; DELETE FROM prjconf"));
    auto* problem = panel->findChild<QLabel*>(QStringLiteral("sqlProblem"));
    // Taken a moment after the last key.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isWindowModified(); }, 10000));
    EXPECT_TRUE(problem->text().startsWith(QStringLiteral("$.tables[0].sql")))
        << problem->text().toStdString();
    ASSERT_EQ(window.problems()->count(), 1);
    EXPECT_TRUE(window.problems()->item(0)->text().startsWith(QStringLiteral("$.tables[0].sql")));
    window.action("undo")->trigger();
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_FALSE(sql->toPlainText().contains(QStringLiteral("DELETE")));
    EXPECT_TRUE(document.problems().empty());

    // A field the table lacks and a column the server refuses: the check with the database.
    document.setKeys({1, 0}, QJsonObject{{"field", "worker_name"}}, QStringLiteral("字段"));
    QJsonObject root = document.json();
    QJsonArray tables = root.value("tables").toArray();
    QJsonObject second{
        {"name", "命令2"}, {"sql", "SELECT no_such FROM prjrepairman"}, {"parameters", QJsonArray{}}};
    tables.append(second);
    root["tables"] = tables;
    document.change(root, QStringLiteral("表"));
    ASSERT_TRUE(document.problems().empty()) << "the reader alone finds nothing";
    window.action("checkDatabase")->trigger();
    ASSERT_TRUE(settled(panel->checks()));
    QListWidget* problems = window.problems();
    QStringList listed;
    for (int i = 0; i < problems->count(); ++i) listed << problems->item(i)->text();
    ASSERT_EQ(listed.size(), 2) << listed.join(u'\n').toStdString();
    EXPECT_TRUE(listed[0].startsWith(QStringLiteral("$.tables[1].sql")) &&
                listed[0].contains(QStringLiteral("no_such")))
        << listed[0].toStdString();
    EXPECT_TRUE(listed[1].startsWith(QStringLiteral("$.layout.bands[1].controls[0].field")) &&
                listed[1].contains(QStringLiteral("worker_name")))
        << listed[1].toStdString();
    QTest::mouseClick(problems->viewport(), Qt::LeftButton, {},
                      problems->visualItemRect(problems->item(1)).center());
    EXPECT_EQ(page->selection(), std::vector<DesignItem>{DesignItem({1, 0})});
    QTest::mouseClick(problems->viewport(), Qt::LeftButton, {},
                      problems->visualItemRect(problems->item(0)).center());
    EXPECT_EQ(panel->shownTable(), 1) << "a table's problem shows the table";
    // Mended, the check finds nothing.
    document.undoStack().undo();
    document.undoStack().undo();
    window.action("checkDatabase")->trigger();
    ASSERT_TRUE(settled(panel->checks()));
    ASSERT_EQ(problems->count(), 1);
    EXPECT_EQ(problems->item(0)->text(), QStringLiteral("没有问题(已连接数据库检查)"));
}

// Every column of the widest table: the page on its side, the widest columns narrowed to fit it,
// a text that no longer fits growing to more lines; the report reads and prints every column.
TEST_P(DataDesign, EveryColumnOfAWideTableFitsThePage) {
    DatabaseSchema schema(db_->dataLinkFile());
    ListReportChoice choice;
    choice.table = QStringLiteral("prjmaintain");
    choice.columns = schema.tableColumns(choice.table);
    ASSERT_EQ(choice.columns.size(), 14u);
    const QJsonObject made = ListReportMaker::make(choice);
    const QJsonObject report = made.value("layout").toObject().value("report").toObject();
    const int printable = report.value("paper").toObject().value("width").toInt() -
                          report.value("margins").toObject().value("left").toInt() -
                          report.value("margins").toObject().value("right").toInt();
    TemplateDocument document;
    document.change(made, QStringLiteral("新报表"));
    ASSERT_TRUE(document.problems().empty()) << document.problems().front().what.toStdString();
    EXPECT_GT(report.value("paper").toObject().value("width").toInt(),
              report.value("paper").toObject().value("length").toInt());
    // The narrow columns keep their measured width.
    ColumnWidths widths(ColumnWidths::reportFont(report));
    for (int c = 0; c < document.controlCount(2); ++c)
        if (document.object({2, c}).value("field").toString() == u"id") {
            EXPECT_EQ(document.object({2, c}).value("w").toInt(), widths.fieldWidth(choice.columns[0]));
        }
    for (int b = 0; b < document.bandCount(); ++b)
        for (int c = 0; c < document.controlCount(b); ++c) {
            const QJsonObject control = document.object({b, c});
            EXPECT_LE(control.value("x").toInt() + control.value("w").toInt(), printable)
                << control.value("name").toString().toStdString();
        }
    const QString path = dir_.filePath(QStringLiteral("工单.rpt"));
    QString error;
    ASSERT_TRUE(document.save(path, &error)) << error.toStdString();
    const QString text = printed(path);
    // The last column's values, and a long site's first characters.
    EXPECT_TRUE(text.contains(QStringLiteral("王立平"))) << text.toStdString();
    EXPECT_TRUE(text.contains(db_->text("SELECT site FROM prjmaintain WHERE id = 1001").left(4)));
}

// A computed column of a statement that found no rows: SQLite cannot say what it holds, which is
// shown as unknown, never as binary data; once a row is read its kind is known on every server.
TEST_P(DataDesign, AComputedColumnWithoutRowsIsOfUnknownKindNotBinary) {
    DatabaseSchema schema(db_->dataLinkFile());
    const QString sql = QStringLiteral(
        "SELECT id, CASE WHEN id > 0 THEN begin_dt END AS started FROM prjmaintain WHERE id = ?");
    const std::vector<DataColumn> none = schema.queryColumns(sql, {0});
    ASSERT_EQ(none.size(), 2u);
    EXPECT_NE(none[1].kindName(), QStringLiteral("二进制数据"));
    EXPECT_EQ(none[1].kindKnown, GetParam() != Backend::Sqlite);
    const std::vector<DataColumn> one = schema.queryColumns(sql, {1001});
    ASSERT_EQ(one.size(), 2u);
    EXPECT_TRUE(one[1].kindKnown);
    EXPECT_NE(one[1].kindName(), QStringLiteral("二进制数据"));
    EXPECT_FALSE(one[1].widest.isEmpty());
}

// A table the database does not have: its reason in the data panel, asked again (not at every
// picker) only when 读出列 is clicked, which then finds it once it is there.
TEST_P(DataDesign, ATableTheDatabaseLacksIsAskedAgainOnlyWhenColumnsAreReadAgain) {
    const QString path = dir_.filePath(QStringLiteral("迟到.rpt"));
    test::writeFile(
        path, test::templateJson(
                  QStringLiteral(R"({"name": "MaintainId", "kind": "number"})"),
                  QStringLiteral(R"({"name": "v_late"})"), QStringLiteral("v_late"),
                  QStringLiteral(R"({"name": "Row", "kind": "detail", "height": 80, "controls": []})")));
    db_->run({QStringLiteral("DROP VIEW IF EXISTS v_late")});
    DesignerWindow window;
    ASSERT_TRUE(window.openFile(path));
    ASSERT_TRUE(test::showActive(window));
    window.setDataLinkFile(db_->dataLinkFile());
    DataPanel* panel = window.dataPanel();
    ASSERT_TRUE(settled(panel->columnReads()));
    auto* message = panel->findChild<QLabel*>(QStringLiteral("columnsMessage"));
    EXPECT_TRUE(message->text().contains(QStringLiteral("v_late"))) << message->text().toStdString();
    EXPECT_EQ(panel->columnTree()->topLevelItemCount(), 0);
    EXPECT_TRUE(window.columns().fieldsFor(window.document(), {0, -1}).isEmpty());
    ASSERT_EQ(db_->run({QStringLiteral("CREATE VIEW v_late AS SELECT worker_nm FROM prjrepairman")}),
              QString());
    EXPECT_TRUE(window.columns().fieldsFor(window.document(), {0, -1}).isEmpty()) << "the refusal is kept";
    auto* read = panel->findChild<QPushButton*>(QStringLiteral("readColumns"));
    read->click();
    ASSERT_TRUE(settled(panel->columnReads()));
    ASSERT_EQ(panel->columnTree()->topLevelItemCount(), 1) << message->text().toStdString();
    EXPECT_EQ(window.columns().fieldsFor(window.document(), {0, -1}),
              QStringList{QStringLiteral("worker_nm")});
    db_->run({QStringLiteral("DROP VIEW v_late")});
}

// The data panel's reads and the check run beside the window: while the server works on a
// statement that sleeps (SQLite: one that counts without end) the line says so and the window
// answers clicks and keys; 取消 stops the statement on the server (its session idle again); an
// edit cancels the check of the template as it was, and what a check gives after an edit is not
// shown; the window closed while a read runs goes at once, its thread joined, the statement
// stopped. A SELECT without end asked for its columns gives them at once (only the rows measured
// are read).
TEST_P(DataDesign, ReadsRunBesideTheWindowCancelledOnTheServerAndOutdatedOnesDropped) {
    const bool server = GetParam() != Backend::Sqlite;
    const QString slow =
        server ? QStringLiteral(
                     // A condition of no row: slept before the first row, whatever plan the server
                     // picks (a cursor's plan would not reach a join's sleep for an order of no rows).
                     "SELECT worker_nm FROM prjrepairman WHERE (SELECT count(*) FROM (SELECT pg_sleep(60)) AS s) = 1"
                     " AND maintain_id = ?")
               : QStringLiteral(
                     "SELECT worker_nm FROM prjrepairman, (WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL "
                     "SELECT n + 1 FROM r) SELECT max(n) AS m FROM r) AS s WHERE maintain_id = ?");
    // The server's sessions of this database sleeping in the statement, or in a FETCH from its
    // cursor (psqlODBC's reads), which shows only its own text (SQLite: none to ask).
    const auto sleeping = [&] {
        return server ? db_->number(QStringLiteral(
                            "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                            "state = 'active' AND pid <> pg_backend_pid() AND (strpos(query, 'pg_sleep(60)') "
                            "> 0 OR wait_event = 'PgSleep')"))
                      : 0;
    };
    // Waits until as many sleep on the server (SQLite: nothing to wait for).
    const auto onServer = [&](long long n) {
        return !server || QTest::qWaitFor([&] { return sleeping() == n; }, 60000);
    };
    const QString path = dir_.filePath(QStringLiteral("慢.rpt"));
    test::writeFile(
        path, test::templateJson(
                  QStringLiteral(R"({"name": "MaintainId", "kind": "number"})"),
                  QStringLiteral(R"({"name": "命令", "sql": %1, "parameters": ["MaintainId"]})")
                      .arg(QString::fromUtf8(QJsonDocument(QJsonArray{slow}).toJson(QJsonDocument::Compact))
                               .mid(1)
                               .chopped(1)),
                  QStringLiteral("命令"),
                  QStringLiteral(R"({"name": "Row", "kind": "detail", "height": 60, "controls": [
              {"name": "Name", "kind": "TQRDBText", "field": "worker_nm", "x": 0, "y": 10, "w": 300, "h": 45}]})")));
    auto window = std::make_unique<DesignerWindow>();
    ASSERT_TRUE(window->openFile(path));
    ASSERT_TRUE(test::showActive(*window));
    window->setDataLinkFile(db_->dataLinkFile());
    DataPanel* panel = window->dataPanel();
    DesignPageView* page = window->page();
    TemplateDocument& document = window->document();
    ASSERT_TRUE(panel->columnReads()->running());
    EXPECT_TRUE(panel->columnStatus()->text().startsWith(QStringLiteral("正在连接数据库")))
        << panel->columnStatus()->text().toStdString();
    ASSERT_TRUE(onServer(1));
    // The window answers meanwhile: the field picked by a click.
    QTest::mouseClick(page, Qt::LeftButton, {}, page->itemRect({0, 0}).center());
    EXPECT_EQ(page->selection(), std::vector<DesignItem>{DesignItem({0, 0})});
    EXPECT_TRUE(panel->columnReads()->running());
    // 取消: at once for the window, and the server stops.
    auto* cancel = panel->findChild<QPushButton*>(QStringLiteral("columnStatusCancel"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(panel->columnReads()->running());
    EXPECT_TRUE(panel->columnStatus()->text().startsWith(QStringLiteral("已取消")));
    EXPECT_TRUE(onServer(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->columnReads()->threads() == 0; }, 120000));
    EXPECT_EQ(panel->columnTree()->topLevelItemCount(), 0);

    // The check under way; an arrow key moves the field, which cancels it on the server: the
    // list keeps the reader's verdict of the template as it is now.
    window->action("checkDatabase")->trigger();
    ASSERT_TRUE(panel->checks()->running());
    ASSERT_TRUE(onServer(1));
    QTest::keyClick(page, Qt::Key_Right);
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_FALSE(panel->checks()->running());
    EXPECT_TRUE(panel->checkStatus()->text().contains(QStringLiteral("作废")))
        << panel->checkStatus()->text().toStdString();
    EXPECT_EQ(window->statusBar()->currentMessage(), panel->checkStatus()->text());
    EXPECT_TRUE(onServer(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->checks()->threads() == 0; }, 120000));
    ASSERT_EQ(window->problems()->count(), 1);
    EXPECT_EQ(window->problems()->item(0)->text(), QStringLiteral("没有问题"));

    // A quick check with a problem to find, the template changed before its answer can come:
    // the answer is not shown. Asked again without a change, it is.
    QJsonObject root = document.json();
    QJsonArray tables = root.value("tables").toArray();
    QJsonObject quick = tables.at(0).toObject();
    quick["sql"] = QStringLiteral("SELECT worker_nm FROM prjrepairman WHERE maintain_id = ?");
    tables[0] = quick;
    root["tables"] = tables;
    document.change(root, QStringLiteral("表"));
    document.setKeys({0, 0}, QJsonObject{{"field", "worker_name"}}, QStringLiteral("字段"));
    window->action("checkDatabase")->trigger();
    document.setKeys({0, 0}, QJsonObject{{"w", 310}}, QStringLiteral("宽"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->checks()->threads() == 0; }, 120000));
    QCoreApplication::processEvents();
    ASSERT_EQ(window->problems()->count(), 1);
    EXPECT_EQ(window->problems()->item(0)->text(), QStringLiteral("没有问题"));
    window->action("checkDatabase")->trigger();
    ASSERT_TRUE(settled(panel->checks()));
    ASSERT_EQ(window->problems()->count(), 1);
    EXPECT_TRUE(window->problems()->item(0)->text().contains(QStringLiteral("worker_name")))
        << window->problems()->item(0)->text().toStdString();

    // A SELECT without end: its columns at once, the widest value of the rows measured (psqlODBC
    // fetches a result whole before its first row).
    if (GetParam() != Backend::PostgresOdbc) {
        DatabaseSchema schema(db_->dataLinkFile());
        const std::vector<DataColumn> counted = schema.queryColumns(
            QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r"),
            {});
        ASSERT_EQ(counted.size(), 1u);
        EXPECT_EQ(counted[0].widest, QStringLiteral("1000")) << "the first of the widest, of 2,000 rows";
    }

    // Back to the slow table as saved; 读出列, and the window closed while the server sleeps.
    while (window->isWindowModified()) document.undoStack().undo();
    panel->findChild<QPushButton*>(QStringLiteral("readColumns"))->click();
    ASSERT_TRUE(panel->columnReads()->running());
    ASSERT_TRUE(onServer(1));
    EXPECT_TRUE(window->close());
    window.reset();
    EXPECT_TRUE(onServer(0));
}

INSTANTIATE_TEST_SUITE_P(On, DataDesign,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres, Backend::PostgresOdbc),
                         test::backendName);

}  // namespace
}  // namespace ostrivan::designer
