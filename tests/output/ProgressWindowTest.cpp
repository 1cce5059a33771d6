/*
 * Checks that a progress window shows the page number while it lives and is gone after its scope
 * ends, and that no widget is created when windows are unavailable.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "app/Application.h"
#include "output/ProgressWindow.h"

namespace ostrivan::output {
namespace {

int visibleTopLevels() {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) count += w->isVisible();
    return count;
}

class ProgressWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
    void TearDown() override { overrideWindowsAvailable(-1); }
};

TEST_F(ProgressWindowTest, ShowsThePageBeingPrintedAndClosesAtTheEnd) {
    // The tests compare with a count taken beforehand, so top-level widgets that already exist do
    // not matter.
    const int before = visibleTopLevels();
    {
        ProgressWindow progress(QStringLiteral("维修派工单 12"));
        ASSERT_TRUE(progress.isShown());
        EXPECT_EQ(visibleTopLevels(), before + 1);
        for (int page = 1; page <= 3; ++page) {
            progress.setPage(page);
            EXPECT_EQ(progress.text(), QStringLiteral("正在打印 第 %1 页").arg(page));
        }
    }
    // A run that ends, also by an error, leaves no window behind.
    QApplication::processEvents();
    EXPECT_EQ(visibleTopLevels(), before);
}

TEST_F(ProgressWindowTest, HeadlessCreatesNoWindow) {
    overrideWindowsAvailable(0);
    // Counts hidden widgets too, unlike visibleTopLevels(), so a window that was created but not
    // shown would also fail the test.
    const qsizetype before = QApplication::topLevelWidgets().size();
    ProgressWindow progress(QStringLiteral("维修派工单 12"));
    progress.setPage(1);
    EXPECT_FALSE(progress.isShown());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

}  // namespace
}  // namespace ostrivan::output
