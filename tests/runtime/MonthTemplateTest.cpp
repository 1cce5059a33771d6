// SPDX-License-Identifier: Apache-2.0
// The shipped month template (group footers, totals, expressions, styles, page N of M) printed
// from the four tables on every database the template route reaches, read back with poppler.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>

#include "../dispatchlist/PrintRunSupport.h"
#include "ReportTables.h"
#include "SongFace.h"
#include "TemplateDatabase.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "runtime/Application.h"
#include "runtime/Report.h"
#include "runtime/TemplateCheck.h"

using namespace ostrivan;
using runtime::Ref;
using runtime::Variant;
using test::Backend;

namespace {

// The test parameter picks the database route. The folder takes what a test writes, the printed
// PDF or a template of its own, and is removed with the fixture.
class MonthTemplate : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        ensureApplication();
        // SQLite needs no server. For the other two a missing one is a failure and not a skip, so
        // a run without PostgreSQL cannot pass unnoticed.
        if (GetParam() != Backend::Sqlite && test::serviceSetting("postgres", "PORT").isEmpty())
            GTEST_FAIL() << "the test PostgreSQL server is not running (fixture postgres)";
    }
    QTemporaryDir dir;
};

// Hundredths as the template's masks show them: 1234.5 -> "1,234.50" (grouped) or "1234.50".
QString money(long long cents, bool grouped) {
    // Whole-number arithmetic on a sum of zero or more, so no rounding creeps in. Commas go in
    // from the right: 123456789 has the whole part "1234567", which becomes "1234,567" at i = 4
    // and "1,234,567" at i = 1; "123" starts at i = 0 and gets none.
    QString whole = QString::number(cents / 100);
    if (grouped)
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, u',');
    // The remainder is padded to two digits: 5 hundredths print as "05", not "5".
    return QStringLiteral("%1.%2").arg(whole).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// The site column grows: order 1006's long site shows whole, line under line inside its column
// (78 to 134 mm from the body's left edge at 12 mm), and its department's footer moves down by
// what the lines add, as the face's own metrics give it.
void expectTheLongSiteWhole(const test::PdfPage& page, const QString& site) {
    const test::SongFace song;
    const test::PdfWord* id = nullptr;
    const test::PdfWord* footer = nullptr;
    for (const test::PdfWord& w : page.words) {
        if (w.text == u"1006") id = &w;
        if (id && !footer && w.box.top() > id->box.top() + 1 && w.text.startsWith(QStringLiteral("小计"))) footer = &w;
    }
    ASSERT_TRUE(id && footer);
    std::vector<double> tops;
    QString shown;
    for (const test::PdfWord& w : page.words) {
        const double middle = w.box.center().x();
        if (middle < 90 || middle > 146 || w.box.top() < id->box.top() - 1 || w.box.top() > footer->box.top() - 1) continue;
        EXPECT_GE(w.box.left(), 90 - 0.2) << w.text.toStdString();
        EXPECT_LE(w.box.right(), 146 + 0.2) << w.text.toStdString();
        if (tops.empty() || w.box.top() > tops.back() + 1) tops.push_back(w.box.top());
        shown += w.text;
    }
    QString whole = site;
    whole.remove(u' ');
    EXPECT_EQ(shown, whole);
    const int lines = int(tops.size());
    // No fewer lines than the text's width needs in a 56 mm column.
    EXPECT_GE(lines, int(std::ceil(song.advance(reinterpret_cast<const char16_t*>(site.utf16())) / 560)));
    for (size_t i = 1; i < tops.size(); ++i) EXPECT_NEAR(tops[i] - tops[i - 1], song.lineSpacing / 10, 0.1);
    // The row's band is 55 high with the site's box 45 of it; the footer's text stands 12 below
    // the footer's top, the id's 5 below the row's.
    const double grown = song.height(lines);
    EXPECT_NEAR(footer->box.top() - id->box.top(), (55 + grown - 45 - 5 + 12) / 10, 0.15);
}

TEST_P(MonthTemplate, GroupsTotalsAndPageNumbersPrintRight) {
    test::TemplateDatabase db(GetParam(), {});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    const QString pdf = dir.filePath(QStringLiteral("month.pdf"));
    test::ScopedEnv printer("OSTRIVAN_PRINTER", pdf.toUtf8());
    Ref<runtime::Report> report;
    const runtime::Status opened = runtime::Application::runningOrNew()->OpenReport(
        test::sourceDir() + QStringLiteral("/demo/report/orders-month.rpt"), &report);
    ASSERT_TRUE(opened.succeeded()) << opened.description().toStdString();
    ASSERT_TRUE(test::pointTablesAt(*report, db.dataLinkFile()));
    // The route's id (its row marked), the first month and the number of months: 2024's orders.
    ASSERT_TRUE(test::setParameterField(*report, 1, Variant(1001), 7));
    ASSERT_TRUE(test::setParameterField(*report, 2, Variant(QStringLiteral("2024-01-01")), 10));
    ASSERT_TRUE(test::setParameterField(*report, 3, Variant(12), 7));
    const runtime::Status printed = report->PrintOut(false, 1, false, 1, 1);
    ASSERT_TRUE(printed.succeeded()) << printed.description().toStdString();
    const std::vector<test::PdfPage> pages = test::readPdfPages(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const test::PdfPage& page = pages[0];

    // The expected figures, from the database itself.
    auto cents = [&](const char* what, const char* orders) {
        return db.number(QStringLiteral("SELECT CAST(ROUND(SUM(%1) * 100) AS INTEGER) FROM %2 WHERE maintain_id IN (%3)")
                             .arg(QString::fromUtf8(what),
                                  QString::fromUtf8(QByteArray(what) == "manhour" ? "prjrepairman" : "prjmaterial"),
                                  QString::fromUtf8(orders)));
    };
    const long long powerHours = cents("manhour", "1002, 1009"), powerAmount = cents("amount", "1002, 1009");
    const long long allHours = cents("manhour", "1001, 1002, 1003, 1004, 1006, 1009");
    const long long allAmount = cents("amount", "1001, 1002, 1003, 1004, 1006, 1009");
    const long long unassigned = db.number(QStringLiteral(
        "SELECT COUNT(*) FROM prjmaintain t WHERE t.id IN (1001, 1002, 1003, 1004, 1006, 1009) AND NOT EXISTS "
        "(SELECT 1 FROM prjrepairman r WHERE r.maintain_id = t.id)"));
    ASSERT_GT(unassigned, 0);
    ASSERT_GT(powerHours, 0);
    ASSERT_GT(allAmount, 0);

    const QStringList lines = page.linesBelow(0);
    const QString text = lines.join(u'\n');
    // Departments in code order, each with its rows and its footer.
    const QStringList expectedInOrder{QStringLiteral("部门:动力车间"), QStringLiteral("1 1002"), QStringLiteral("2 1009"),
                                      QStringLiteral("小计:2 单 ") + money(powerHours, false) + u' ' + money(powerAmount, true),
                                      QStringLiteral("部门:机加工车间"), QStringLiteral("部门:装配车间"),
                                      QStringLiteral("部门:仓储物流部"), QStringLiteral("部门:质量管理部"),
                                      QStringLiteral("合计:6 单,其中 %1 单未派工 ").arg(unassigned) + money(allHours, false) + u' ' +
                                          money(allAmount, true),
                                      QStringLiteral("平均每单工时 ") + money((allHours * 10 / 6 + 5) / 10, false),
                                      QStringLiteral("第 1 页 共 1 页")};
    qsizetype at = 0;
    for (const QString& expected : expectedInOrder) {
        const qsizetype found = text.indexOf(expected, at);
        EXPECT_GE(found, 0) << "missing or out of order: " << expected.toStdString() << "\n" << text.toStdString();
        if (found >= 0) at = found + expected.size();
    }
    EXPECT_EQ(text.count(QStringLiteral("小计:")), 5) << text.toStdString();
    // Order 1005 has no begin date, 1007 and 1008 lie in 1900: not in the list.
    EXPECT_FALSE(text.contains(QStringLiteral("1005"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("1007"))) << text.toStdString();

    // Right-aligned totals end at their boxes' right edges: 12 + 162 = 174 mm, 12 + 186 = 198 mm.
    std::vector<double> tops;
    const QStringList all = page.linesBelow(0, &tops);
    const qsizetype footer = all.indexOf(QStringLiteral("小计:2 单 ") + money(powerHours, false) + u' ' + money(powerAmount, true));
    ASSERT_GE(footer, 0);
    const QRectF row(0, tops[size_t(footer)] - 0.5, page.widthMm, 4);
    bool hours = false, amount = false;
    for (const test::PdfWord& w : page.words) {
        if (!row.contains(w.box.center())) continue;
        if (w.text == money(powerHours, false)) {
            hours = true;
            EXPECT_NEAR(w.box.right(), 174.0, 0.5);
        }
        if (w.text == money(powerAmount, true)) {
            amount = true;
            EXPECT_NEAR(w.box.right(), 198.0, 0.5);
        }
    }
    EXPECT_TRUE(hours && amount) << text.toStdString();

    // A row of one line keeps its height: its footer's text 5.5 - 0.5 + 1.2 mm below its id.
    qsizetype single = 0;
    while (single < all.size() && !all[single].startsWith(QStringLiteral("1 1001"))) ++single;
    ASSERT_LT(single + 1, all.size());
    EXPECT_NEAR(tops[size_t(single + 1)] - tops[size_t(single)], 6.2, 0.15) << all[single + 1].toStdString();
    expectTheLongSiteWhole(page, db.text(QStringLiteral("SELECT site FROM prjmaintain WHERE id = 1006")));
}

// The designer's check types every expression by the columns the database gives; the shipped
// template has no problem on any database.
TEST_P(MonthTemplate, TheCheckTypesExpressionsByTheirColumns) {
    test::TemplateDatabase db(GetParam(), {});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    Ref<runtime::Report> month;
    ASSERT_TRUE(runtime::Application::runningOrNew()
                    ->OpenReport(test::sourceDir() + QStringLiteral("/demo/report/orders-month.rpt"), &month)
                    .succeeded());
    ASSERT_TRUE(test::pointTablesAt(*month, db.dataLinkFile()));
    QStringList lines;
    for (const runtime::TemplateProblem& p : runtime::checkTemplate(*month)) lines << p.line();
    EXPECT_EQ(lines, QStringList{});

    // Four faults on purpose: the band's condition compares a number with a text, A adds to a
    // text, B names an unknown field, and C's second expression takes the year of a number. C's
    // first expression is right and must not be reported.
    QByteArray json = test::templateJson(
        R"({"name": "MaintainId", "kind": "number"})",
        R"({"name": "prjrepairman", "where": [{"field": "maintain_id", "parameter": "MaintainId"}]})", "prjrepairman",
        R"({"name": "Row", "kind": "detail", "height": 60, "printIf": "manhour > '8'", "controls": [
             {"name": "A", "kind": "TQRText", "text": "{=worker_nm + 1}", "x": 20, "y": 10, "w": 300, "h": 45},
             {"name": "B", "kind": "TQRText", "text": "{=nosuch * 2}", "x": 400, "y": 10, "w": 300, "h": 45},
             {"name": "C", "kind": "TQRText", "text": "{=format(manhour * 2, '0.00')} {=year(manhour)}",
              "x": 800, "y": 10, "w": 300, "h": 45}]})");
    // A plain text replacement on what templateJson wrote: if that helper spells or spaces its
    // version differently, nothing is replaced and the template stays at version 1.
    json.replace("\"version\": 1", "\"version\": 2");
    const QString path = dir.filePath(QStringLiteral("typed.rpt"));
    test::writeFile(path, json);
    Ref<runtime::Report> typed;
    const runtime::Status opened = runtime::Application::runningOrNew()->OpenReport(path, &typed);
    // Opening accepts the wrong types. They come out in the check, after the tables have been
    // pointed at a database that knows the columns.
    ASSERT_TRUE(opened.succeeded()) << opened.description().toStdString();
    ASSERT_TRUE(test::pointTablesAt(*typed, db.dataLinkFile()));
    lines.clear();
    for (const runtime::TemplateProblem& p : runtime::checkTemplate(*typed)) lines << p.line();
    const QString found = lines.join(u'\n');
    // The count rules out problems beyond the four looked for below. Positions count from 1: in
    // "manhour > '8'" the sign is the 9th character.
    EXPECT_EQ(lines.size(), 4) << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("$.layout.bands[0].printIf: 第 9 个字符处“>”两边的类型不同(数 与 文本)")))
        << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral(
        "$.layout.bands[0].controls[0].text: 第 3 个字符处“+”两边应为数,这里是文本(连接文本用 &)")))
        << found.toStdString();
    EXPECT_TRUE(found.contains(QStringLiteral("$.layout.bands[0].controls[1].text: 第 3 个字符处:字段“nosuch”不在表“prjrepairman”的结果里")))
        << found.toStdString();
    // Positions run through the whole text, braces and earlier expressions included: the first
    // expression ends at 30, the second opens at 32, and the argument of year() starts at 39.
    EXPECT_TRUE(found.contains(QStringLiteral(
        "$.layout.bands[0].controls[2].text: 第 39 个字符处year() 的第 1 个参数应为日期,这里是数")))
        << found.toStdString();
}

// A condition (a band's or a control's printIf, a style's if, a total's when) must be true or
// false, and a sum or an average must add numbers, once the columns' types are known: the check
// says so at the JSON path, and a print refuses the template naming it (it used to hide the
// control on every row, or count nothing, and report success).
TEST_P(MonthTemplate, ConditionsAndSumsAreTypedByTheirColumns) {
    test::TemplateDatabase db(GetParam(), {});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    const QString pdf = dir.filePath(QStringLiteral("typed.pdf"));
    test::ScopedEnv printer("OSTRIVAN_PRINTER", pdf.toUtf8());
    const struct {
        const char* name;
        const char* totals;  // report.totals
        const char* band;    // the detail band's keys before its controls
        const char* control; // the control's keys after its text
        const char* path;
        const char* what;
    } cases[] = {
        {"a band's printIf over a number", "", R"("printIf": "manhour",)", "", "$.layout.bands[0].printIf",
         "应为真假值,这个表达式的值是数"},
        {"a control's printIf over a text", "", "", R"(, "printIf": "worker_nm")",
         "$.layout.bands[0].controls[0].printIf", "应为真假值,这个表达式的值是文本"},
        {"a style's if over a number", "", "", R"(, "styles": [{"if": "manhour", "bold": true}])",
         "$.layout.bands[0].controls[0].styles[0].if", "应为真假值,这个表达式的值是数"},
        {"a total's when over a text", R"({"name": "N", "function": "count", "when": "worker_nm"})", "", "",
         "$.layout.report.totals[0].when", "应为真假值,这个表达式的值是文本"},
        {"a sum of a text", R"({"name": "S", "function": "sum", "value": "worker_nm"})", "", "",
         "$.layout.report.totals[0].value", "应为数,这个表达式的值是文本"},
        {"an average of a date", R"({"name": "A", "function": "avg", "value": "begin_dt"})", "", "",
         "$.layout.report.totals[0].value", "应为数,这个表达式的值是日期"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray json = QStringLiteral(R"({"format": "ostrivan-report-template", "version": 2,
          "parameters": [{"name": "MaintainId", "kind": "number"}],
          "tables": [{"name": "命令", "parameters": ["MaintainId"],
                      "sql": "SELECT r.worker_nm, r.manhour, m.begin_dt FROM prjrepairman r JOIN prjmaintain m ON m.id = r.maintain_id WHERE r.maintain_id = ?"}],
          "layout": {"format": "ostrivan-report-layout", "version": 2,
            "report": {"name": "R", "dataSet": "命令", "paper": {"width": 2100, "length": 1600},
                       "margins": {"top": 50, "bottom": 50, "left": 100, "right": 420}, "totals": [%1]},
            "bands": [{"name": "Row", "kind": "detail", "height": 60, %2 "controls": [
              {"name": "W", "kind": "TQRText", "text": "{worker_nm} {=manhour > 8}", "x": 20, "y": 10, "w": 900, "h": 45%3}]}]}})")
                                   .arg(QString::fromUtf8(c.totals), QString::fromUtf8(c.band), QString::fromUtf8(c.control))
                                   .toUtf8();
        const QString path = dir.filePath(QStringLiteral("typed.rpt"));
        test::writeFile(path, json);
        Ref<runtime::Report> report;
        const runtime::Status opened = runtime::Application::runningOrNew()->OpenReport(path, &report);
        ASSERT_TRUE(opened.succeeded()) << opened.description().toStdString();
        ASSERT_TRUE(test::pointTablesAt(*report, db.dataLinkFile()));
        ASSERT_TRUE(test::setParameterField(*report, 1, Variant(1001), 7));
        QStringList lines;
        for (const runtime::TemplateProblem& p : runtime::checkTemplate(*report)) lines << p.line();
        EXPECT_EQ(lines, QStringList{QStringLiteral("%1: %2").arg(c.path, c.what)});
        QFile::remove(pdf);
        const runtime::Status printed = report->PrintOut(false, 1, false, 1, 1);
        EXPECT_EQ(printed.description(),
                  QStringLiteral("报表模板 %1:%2 %3").arg(path, c.path, QString::fromUtf8(c.what)));
        EXPECT_FALSE(QFile::exists(pdf));
    }
}

// The shipped department x month matrix: every figure, its row's and its column's totals and the
// whole, as the database's own GROUP BY over the four tables gives them.
class MatrixTemplate : public MonthTemplate {};

TEST_P(MatrixTemplate, FiguresAndTotalsAreTheDatabasesGroupBy) {
    test::TemplateDatabase db(GetParam(), {});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    const QString pdf = dir.filePath(QStringLiteral("matrix.pdf"));
    test::ScopedEnv printer("OSTRIVAN_PRINTER", pdf.toUtf8());
    Ref<runtime::Report> report;
    const runtime::Status opened = runtime::Application::runningOrNew()->OpenReport(
        test::sourceDir() + QStringLiteral("/demo/report/orders-matrix.rpt"), &report);
    ASSERT_TRUE(opened.succeeded()) << opened.description().toStdString();
    ASSERT_TRUE(test::pointTablesAt(*report, db.dataLinkFile()));
    ASSERT_TRUE(test::setParameterField(*report, 1, Variant(1001), 7));
    ASSERT_TRUE(test::setParameterField(*report, 2, Variant(QStringLiteral("2024-01-01")), 10));
    const runtime::Status printed = report->PrintOut(false, 1, false, 1, 1);
    ASSERT_TRUE(printed.succeeded()) << printed.description().toStdString();
    const std::vector<test::PdfPage> pages = test::readPdfPages(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const test::PdfPage& page = pages[0];

    // The expected figures in hundredths, by department name and month ("" for the totals).
    const QString month = GetParam() == Backend::Sqlite ? QStringLiteral("strftime('%Y-%m', t.begin_dt)")
                                                        : QStringLiteral("to_char(t.begin_dt, 'YYYY-MM')");
    std::map<std::pair<QString, QString>, std::pair<QString, QString>> expected;  // hours, amount
    for (const bool amounts : {false, true}) {
        const QString sql =
            QStringLiteral(
                "SELECT (SELECT c.para_drpt FROM prjconf c WHERE c.para_typ = '01' AND c.para_cd = t.apply_dept) AS dept, "
                "%1 AS m, CAST(ROUND(SUM(x.%2) * 100) AS INTEGER) FROM prjmaintain t JOIN %3 x ON x.maintain_id = t.id "
                "WHERE t.begin_dt >= '2024-01-01' AND t.begin_dt < '2025-01-01' AND x.%2 IS NOT NULL GROUP BY %4")
                .arg(month, amounts ? QStringLiteral("amount") : QStringLiteral("manhour"),
                     amounts ? QStringLiteral("prjmaterial") : QStringLiteral("prjrepairman"));
        // Each cell, each department's total, each month's total, the whole.
        for (const auto& [byDept, byMonth] : {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
            QStringList groups;
            if (byDept) groups << QStringLiteral("t.apply_dept");
            if (byMonth) groups << month;
            QString query = sql.arg(groups.join(QStringLiteral(", ")));
            if (!byDept)
                query.replace(QStringLiteral("(SELECT c.para_drpt FROM prjconf c WHERE c.para_typ = '01' AND c.para_cd = t.apply_dept)"),
                              QStringLiteral("''"));
            if (!byMonth) query.replace(month + QStringLiteral(" AS m"), QStringLiteral("'' AS m"));
            if (groups.isEmpty()) query.remove(QStringLiteral(" GROUP BY "));
            const std::vector<QStringList> rows = db.rows(query);
            ASSERT_FALSE(rows.empty()) << query.toStdString();
            for (const QStringList& r : rows) {
                auto& cell = expected[{byDept ? r[0] : QStringLiteral("合计"), byMonth ? r[1] : QStringLiteral("合计")}];
                (amounts ? cell.second : cell.first) = money(r[2].toLongLong(), amounts);
            }
        }
    }

    // The columns' headings and the rows' labels where they print.
    std::map<QString, QRectF> columns, rows;
    for (const test::PdfWord& w : page.words) {
        if (QRegularExpression(QStringLiteral("^2024-\\d\\d$")).match(w.text).hasMatch()) columns[w.text] = w.box;
        for (const auto& [key, figures] : expected)
            if (w.text == key.first && w.box.left() < 50) rows[w.text] = w.box;
    }
    ASSERT_FALSE(columns.empty());
    // The total column's heading is the second 合计 of the heading line (the first heads the rows' totals line).
    for (const test::PdfWord& w : page.words)
        if (w.text == u"合计" && w.box.left() > 50 && std::abs(w.box.top() - columns.begin()->second.top()) < 1)
            columns[QStringLiteral("合计")] = w.box;
    ASSERT_EQ(columns.count(QStringLiteral("合计")), 1u);
    // A figure stands in its column (19 mm wide, centred on the heading), on its row's first line
    // (hours) or the one below (4.5 mm, the amount).
    auto figureAt = [&](const QRectF& row, const QRectF& column, int line) {
        QStringList found;
        for (const test::PdfWord& w : page.words) {
            const QPointF c = w.box.center();
            if (std::abs(c.x() - column.center().x()) < 9.5 && std::abs(w.box.top() - (row.top() + 4.5 * line)) < 1)
                found << w.text;
        }
        return found.join(u' ');
    };
    int checked = 0;
    for (const auto& [key, figures] : expected) {
        ASSERT_EQ(rows.count(key.first), 1u) << key.first.toStdString();
        ASSERT_EQ(columns.count(key.second), 1u) << key.second.toStdString();
        EXPECT_EQ(figureAt(rows[key.first], columns[key.second], 0), figures.first)
            << key.first.toStdString() << " " << key.second.toStdString();
        EXPECT_EQ(figureAt(rows[key.first], columns[key.second], 1), figures.second)
            << key.first.toStdString() << " " << key.second.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 10);
    // Months without any order have no column; cells without hours or amounts stay empty.
    EXPECT_EQ(columns.size(), size_t(db.number(QStringLiteral("SELECT COUNT(DISTINCT %1) FROM prjmaintain t WHERE "
                                                              "t.begin_dt >= '2024-01-01' AND t.begin_dt < '2025-01-01'")
                                                   .arg(month))) + 1);
}

// A subreport in a template: the workers of each order from prjrepairman, linked by the order's
// id, printed below it; the designer's check reads the subreport's fields too.
TEST_P(MatrixTemplate, ASubreportPrintsEachOrdersWorkersAndIsChecked) {
    test::TemplateDatabase db(GetParam(), {});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    auto make = [&](const char* field) {
        QByteArray json = test::templateJson(
            R"({"name": "MaintainId", "kind": "number"})",
            R"({"name": "prjmaintain", "orderBy": ["id"]}, {"name": "prjrepairman", "orderBy": ["worker_nm"]})", "prjmaintain",
            QStringLiteral(R"({"name": "Order", "kind": "detail", "height": 50, "controls": [
                 {"name": "Id", "kind": "TQRDBText", "field": "id", "x": 0, "y": 5, "w": 300, "h": 40}]},
               {"name": "Workers", "kind": "subReport", "height": 0, "linkFields": [{"field": "maintain_id", "masterField": "id"}],
                "layout": {"report": {"name": "W", "dataSet": "prjrepairman"}, "bands": [
                  {"name": "Worker", "kind": "detail", "height": 45, "controls": [
                    {"name": "Name", "kind": "TQRDBText", "field": "%1", "x": 300, "y": 5, "w": 400, "h": 40}]}]}})")
                .arg(QString::fromUtf8(field)));
        json.replace("\"version\": 1", "\"version\": 2");
        const QString path = dir.filePath(QStringLiteral("%1.rpt").arg(QString::fromUtf8(field)));
        test::writeFile(path, json);
        Ref<runtime::Report> report;
        const runtime::Status opened = runtime::Application::runningOrNew()->OpenReport(path, &report);
        EXPECT_TRUE(opened.succeeded()) << opened.description().toStdString();
        EXPECT_TRUE(report && test::pointTablesAt(*report, db.dataLinkFile()));
        if (report) {
            EXPECT_TRUE(test::setParameterField(*report, 1, Variant(1001), 7));
        }
        return report;
    };
    Ref<runtime::Report> good = make("worker_nm");
    ASSERT_TRUE(good);
    QStringList lines;
    for (const runtime::TemplateProblem& p : runtime::checkTemplate(*good)) lines << p.line();
    EXPECT_EQ(lines, QStringList{});
    const QString pdf = dir.filePath(QStringLiteral("workers.pdf"));
    {
        test::ScopedEnv printer("OSTRIVAN_PRINTER", pdf.toUtf8());
        const runtime::Status printed = good->PrintOut(false, 1, false, 1, 1);
        ASSERT_TRUE(printed.succeeded()) << printed.description().toStdString();
    }
    QStringList text;
    for (const test::PdfPage& page : test::readPdfPages(pdf)) text += page.linesBelow(0);
    // Between each order and the next, its workers as the table has them.
    for (const int id : {1001, 1002, 1003}) {
        const qsizetype at = text.indexOf(QString::number(id)), next = text.indexOf(QString::number(id + 1));
        ASSERT_TRUE(at >= 0 && next > at) << text.join(u'|').toStdString();
        QStringList shown = text.mid(at + 1, next - at - 1), expected;
        for (const QStringList& r : db.rows(QStringLiteral("SELECT worker_nm FROM prjrepairman WHERE maintain_id = %1").arg(id)))
            expected << r[0];
        shown.sort();
        expected.sort();
        EXPECT_EQ(shown, expected) << id;
    }

    Ref<runtime::Report> bad = make("worker_nme");
    ASSERT_TRUE(bad);
    lines.clear();
    for (const runtime::TemplateProblem& p : runtime::checkTemplate(*bad)) lines << p.line();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("$.layout.bands[1].layout.bands[0].controls[0].field: 字段“worker_nme”不在表“prjrepairman”的结果里")))
        << lines[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(On, MatrixTemplate, ::testing::Values(Backend::Sqlite, Backend::Postgres, Backend::PostgresOdbc),
                         test::backendName);

INSTANTIATE_TEST_SUITE_P(On, MonthTemplate, ::testing::Values(Backend::Sqlite, Backend::Postgres, Backend::PostgresOdbc),
                         test::backendName);

}  // namespace
