// The designer's window on the offscreen platform, driven by real input events: a control picked
// by a click, moved by the arrow keys and by dragging, undone with Ctrl+Z, its caption typed in the
// properties, a problem listed and picked, saved with Ctrl+S, and the saved file printed by
// ostrivan-print --template as the template route prints it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "../runtime/TemplateDatabase.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "app/Application.h"
#include "designer/TemplateDocument.h"
#include "designer/view/DesignPageView.h"
#include "designer/view/DesignerWindow.h"
#include "designer/view/PropertyPanel.h"

namespace ostrivan::designer {
namespace {

class DesignerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // The designer's own settings go to a folder of the test's.
        QStandardPaths::setTestModeEnabled(true);
        path_ = dir_.filePath(QStringLiteral("派工单.rpt"));
        QFile::copy(test::sourceDir() + "/demo/report/prjsend.rpt", path_);
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
    }

    QTemporaryDir dir_;
    QString path_;
};

TEST_F(DesignerWindowTest, AControlPickedMovedUndoneRenamedAndSavedPrintsAsSaved) {
    DesignerWindow window;
    ASSERT_TRUE(window.openFile(path_));
    ASSERT_TRUE(test::showActive(window));
    DesignPageView* page = window.page();
    TemplateDocument& document = window.document();
    const DesignItem title{0, 2};  // "维修派工单" in the page header
    const QJsonObject before = document.object(title);
    ASSERT_EQ(before.value("caption").toString(), QStringLiteral("维修派工单"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("派工单.rpt[*] - 报表设计器"));
    EXPECT_FALSE(window.isWindowModified());

    QTest::mouseClick(page, Qt::LeftButton, {}, page->itemRect(title).center());
    ASSERT_EQ(page->selection(), std::vector<DesignItem>{title});
    EXPECT_EQ(window.properties()->shownItem(), title);
    for (int i = 0; i < 3; ++i) QTest::keyClick(page, Qt::Key_Right);
    QTest::keyClick(page, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(document.object(title).value("x").toInt(), before.value("x").toInt() + 30);
    EXPECT_EQ(document.object(title).value("y").toInt(), before.value("y").toInt() + 50);
    EXPECT_TRUE(window.isWindowModified());
    test::press(page, QKeySequence::Undo);
    EXPECT_EQ(document.object(title).value("y").toInt(), before.value("y").toInt())
        << "Ctrl+Z takes the last step back";
    EXPECT_EQ(document.object(title).value("x").toInt(), before.value("x").toInt() + 30);

    // Dragged 10 mm to the right and 2 mm down, snapped to the millimetre grid.
    const QPoint from = page->itemRect(title).center();
    const QPoint by(int(std::lround(100 * page->scale())), int(std::lround(20 * page->scale())));
    QTest::mousePress(page, Qt::LeftButton, {}, from);
    QTest::mouseMove(page, from + by / 2);
    QTest::mouseMove(page, from + by);
    QTest::mouseRelease(page, Qt::LeftButton, {}, from + by);
    EXPECT_EQ(document.object(title).value("x").toInt(), before.value("x").toInt() + 130);
    EXPECT_EQ(document.object(title).value("y").toInt(), before.value("y").toInt() + 20);

    // The caption typed in the properties.
    auto* caption = qobject_cast<QLineEdit*>(window.properties()->editor(QStringLiteral("caption")));
    ASSERT_NE(caption, nullptr);
    caption->setFocus();
    caption->selectAll();
    test::type(caption, QStringLiteral("设备维修派工单"), true);
    EXPECT_EQ(document.object(title).value("caption").toString(), QStringLiteral("设备维修派工单"));
    QCoreApplication::processEvents();  // the panel shows the document afresh

    // A font size the reader refuses: listed with its path; a click on it picks the control.
    auto* font = qobject_cast<QLineEdit*>(window.properties()->editor(QStringLiteral("font")));
    ASSERT_NE(font, nullptr);
    font->setFocus();
    font->selectAll();
    test::type(font, QStringLiteral("{\"size\": 500}"), true);
    QListWidget* problems = window.problems();
    ASSERT_EQ(problems->count(), 1);
    EXPECT_TRUE(problems->item(0)->text().startsWith(TemplateDocument::jsonPath(title) + ".font.size"))
        << problems->item(0)->text().toStdString();
    page->select({});
    QTest::mouseClick(problems->viewport(), Qt::LeftButton, {},
                      problems->visualItemRect(problems->item(0)).center());
    EXPECT_EQ(page->selection(), std::vector<DesignItem>{title});
    page->setFocus();
    test::press(page, QKeySequence::Undo);
    EXPECT_EQ(problems->item(0)->text(), QStringLiteral("没有问题"));

    test::press(page, QKeySequence::Save);
    EXPECT_FALSE(window.isWindowModified());
    TemplateDocument reopened;
    QString error;
    ASSERT_TRUE(reopened.open(path_, &error)) << error.toStdString();
    EXPECT_EQ(reopened.object(title), document.object(title));

    // The saved file prints through the template route.
    test::TemplateDatabase db(test::Backend::Sqlite, {});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    const QString pdf = dir_.filePath(QStringLiteral("printed.pdf"));
    QProcess print;
    print.start(QStringLiteral(OSTRIVAN_BINARY_DIR "/tools/ostrivan-print"),
                {"--template", path_, "--udl", db.dataLinkFile(), "--id", "1001", "--output", pdf});
    ASSERT_TRUE(print.waitForFinished(60000));
    EXPECT_EQ(print.exitCode(), 0) << print.readAllStandardError().toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    // The caption now wraps in its box: its words on two lines.
    EXPECT_TRUE(printed.contains(QStringLiteral("设备维修"))) << printed.toStdString();
}

TEST_F(DesignerWindowTest, ClosingWithUnsavedChangesAsksFirst) {
    DesignerWindow window;
    ASSERT_TRUE(window.openFile(path_));
    ASSERT_TRUE(test::showActive(window));
    window.page()->select({{1, 0}});
    QTest::keyClick(window.page(), Qt::Key_Delete);
    ASSERT_TRUE(window.isWindowModified());
    // 取消 keeps the window and the change.
    test::onNextModal(&window, [](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->text().contains(QStringLiteral("未保存")));
        message->button(QMessageBox::Cancel)->click();
    });
    window.close();
    EXPECT_TRUE(window.isVisible());
    // 不保存 closes and leaves the file as it was.
    test::onNextModal(&window, [](QWidget* box) {
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Discard)->click();
    });
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(test::readFile(path_), test::readFile(test::sourceDir() + "/demo/report/prjsend.rpt"));
}

}  // namespace
}  // namespace ostrivan::designer
