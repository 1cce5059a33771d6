// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QWidget>

#include "app/Application.h"
#include "windows/ProgressWindow.h"

namespace ostrivan::windows {
namespace {

int visibleTopLevels() {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) count += w->isVisible();
    return count;
}

class ProgressWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
    void TearDown() override {
        overrideWindowsAvailable(-1);
        ProgressWindow::overrideShowDelay(-1);
    }
};

TEST_F(ProgressWindowTest, ShowsThePageBeingPrintedOnceThePrintOutlastsTheDelayAndClosesAtTheEnd) {
    constexpr int kDelayMs = 50;
    ProgressWindow::overrideShowDelay(kDelayMs);
    const int before = visibleTopLevels();
    {
        ProgressWindow progress(QStringLiteral("维修派工单 12"));
        progress.setPage(1);
        // However loaded the machine, less than the delay has passed only if the window is not up
        // yet; it shows with the first page after the delay.
        if (!progress.isShown()) {
            EXPECT_EQ(visibleTopLevels(), before);
            QThread::msleep(kDelayMs + 10);
        }
        for (int page = 1; page <= 3; ++page) {
            progress.setPage(page);
            ASSERT_TRUE(progress.isShown()) << "page " << page;
            EXPECT_EQ(progress.text(), QStringLiteral("正在打印 第 %1 页").arg(page));
        }
        EXPECT_EQ(visibleTopLevels(), before + 1);
    }
    // A run that ends, also by an error, leaves no window behind.
    QApplication::processEvents();
    EXPECT_EQ(visibleTopLevels(), before);
}

TEST_F(ProgressWindowTest, WithoutDelayTheWindowShowsAtOnce) {
    ProgressWindow::overrideShowDelay(0);
    const int before = visibleTopLevels();
    ProgressWindow progress(QStringLiteral("维修派工单 12"));
    EXPECT_TRUE(progress.isShown());
    EXPECT_EQ(visibleTopLevels(), before + 1);
    progress.close();
    EXPECT_FALSE(progress.isShown());
    progress.setPage(2);  // a closed window stays closed
    EXPECT_FALSE(progress.isShown());
    EXPECT_EQ(visibleTopLevels(), before);
}

// A print that ends within the delay (a minute here, however loaded the machine) makes no window.
TEST_F(ProgressWindowTest, APrintWithinTheDelayMakesNoWindow) {
    ProgressWindow::overrideShowDelay(60'000);
    const qsizetype before = QApplication::topLevelWidgets().size();
    {
        ProgressWindow progress(QStringLiteral("维修派工单 12"));
        progress.setPage(1);
        progress.setPage(2);
        EXPECT_FALSE(progress.isShown());
        EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
        EXPECT_EQ(progress.text(), QString());
    }
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

TEST_F(ProgressWindowTest, HeadlessCreatesNoWindow) {
    overrideWindowsAvailable(0);
    ProgressWindow::overrideShowDelay(0);
    const qsizetype before = QApplication::topLevelWidgets().size();
    ProgressWindow progress(QStringLiteral("维修派工单 12"));
    progress.setPage(1);
    EXPECT_FALSE(progress.isShown());
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

}  // namespace
}  // namespace ostrivan::windows
