/*
 * Checks a preview window against pages drawn by a test callback: moving between pages, zoom and
 * drawing scale, print commands, failing painters, an empty document and a run without windows.
 * Tests that need the window on screen pass their steps to showAndRun, which queues them on a
 * timer and then blocks in showAndWait, so those steps have to end by closing the window. The
 * other tests call the window unshown and grab the page view where they need painted output. Page
 * numbers on the window count from 1, while the painting callback gets an index from 0.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <cmath>

#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "app/Application.h"
#include "app/Error.h"
#include "app/ErrorDisplay.h"
#include "output/PreviewPageView.h"
#include "output/PreviewWindow.h"

namespace ostrivan::output {
namespace {

// The zoom test adds this to the block's expected position, because grab() takes the whole view
// with its border.
constexpr int kDeskMargin = 16;  // grey border the page view keeps around the page

// Pages that draw a black 20 x 10 mm block at (10 mm, 30 mm), scaled the way the callback
// contract says, and record which pages were asked for.
PreviewPages blockPages(int count, std::vector<int>* painted = nullptr) {
    // The lambda keeps the bare pointer, so the vector behind `painted` must live as long as the
    // pages can still be drawn.
    return {count, QSizeF(210, 160), [painted](QPainter& painter, int pageIndex) {
                if (painted) painted->push_back(pageIndex);
                // Pixels per millimetre: a device at 96 dpi gives 96 / 25.4 = 3.78, which puts the
                // block's left edge at about 37.8 pixels.
                const double perMm = painter.device()->logicalDpiX() / 25.4;
                painter.fillRect(QRectF(10 * perMm, 30 * perMm, 20 * perMm, 10 * perMm), Qt::black);
            }};
}

// Bounding box of the nearly black pixels, grown by uniting one-pixel rectangles. An image without
// such pixels gives a null rectangle of width 0, and soft edge pixels of gray 20 or more are left
// out.
QRect blackArea(const QImage& image) {
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 20) area |= QRect(x, y, 1, 1);
    return area;
}

class PreviewWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
    }
    void TearDown() override {
        // Takes back the override a test may have set, which would otherwise carry over into the
        // next test.
        overrideWindowsAvailable(-1);
    }

    // Runs `steps` once the window is up, then waits in showAndWait; a window left open is
    // closed after a while so that a fault fails the test instead of hanging it.
    void showAndRun(PreviewWindow& window, const std::function<void()>& steps) {
        // A zero timer fires once an event loop runs, and here that is the one inside showAndWait.
        // It therefore has to be queued before the blocking call.
        QTimer::singleShot(0, &window, steps);
        EXPECT_FALSE(test::waitGuarded(window, [&] { window.showAndWait(); }))
            << "showAndWait did not return when the window closed";
        EXPECT_FALSE(window.isVisible());
    }

    ostrivan::test::CapturedMessages captured_;
    // Refers into captured_ and must stay declared after it, since members are initialised in
    // declaration order.
    std::vector<std::pair<QString, bool>>& messages = captured_.messages;
};

TEST_F(PreviewWindowTest, OpensInNormalStateAndNavigatesThePages) {
    PreviewWindow window(QStringLiteral("维修派工单 12 - 预览"));
    window.setPages(blockPages(3));
    showAndRun(window, [&] {
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.isModal());
        EXPECT_FALSE(window.windowState() &
                     (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
        EXPECT_EQ(window.windowTitle(), QStringLiteral("维修派工单 12 - 预览"));
        EXPECT_EQ(window.pageCount(), 3);
        EXPECT_EQ(window.currentPage(), 1);
        EXPECT_EQ(window.pageLabelText(), QStringLiteral("第 1 页 / 共 3 页"));
        // Opens at fit width: the page spans most of the viewport.
        const QWidget* viewport = window.pageView()->parentWidget();
        // The page alone must pass 80% of the viewport while the view with its border must not
        // exceed it: in a viewport of 1000 pixels, a view that fills it leaves 1000 - 2 * 16 = 968
        // for the page.
        EXPECT_GT(window.pageView()->pageSizePixels().width(), viewport->width() * 0.8);
        EXPECT_LE(window.pageView()->width(), viewport->width());
        // Each move starts from the page the one before left, so the order of the entries matters.
        // Steps past either end stay on the end page, and goToPage clamps: 99 gives 3 and 0 gives
        // 1.
        const struct {
            std::function<void()> step;
            int expected;
        } moves[] = {
            {[&] { window.nextPage(); }, 2},   {[&] { window.lastPage(); }, 3},
            {[&] { window.nextPage(); }, 3},   {[&] { window.previousPage(); }, 2},
            {[&] { window.firstPage(); }, 1},  {[&] { window.previousPage(); }, 1},
            {[&] { window.goToPage(99); }, 3}, {[&] { window.goToPage(0); }, 1},
            {[&] { window.goToPage(2); }, 2},
        };
        for (const auto& move : moves) {
            move.step();
            EXPECT_EQ(window.currentPage(), move.expected);
        }
        EXPECT_EQ(window.pageLabelText(), QStringLiteral("第 2 页 / 共 3 页"));
        window.close();
    });
}

TEST_F(PreviewWindowTest, PagesAreRenderedAtTheDeviceDpiForEachZoom) {
    PreviewWindow window(QStringLiteral("预览"));
    std::vector<int> painted;
    window.setPages(blockPages(3, &painted));
    window.goToPage(2);
    // The zooms are reached by steps of 1.25: two in give 1.5625, one out gives 0.8.
    for (double zoom : {1.0, 1.25 * 1.25, 1 / 1.25}) {
        // Starts each round from 1.0, otherwise the steps would add to the zoom of the round
        // before.
        window.zoomActualSize();
        if (zoom > 1) window.zoomIn(), window.zoomIn();
        if (zoom < 1) window.zoomOut();
        ASSERT_NEAR(window.zoom(), zoom, 1e-9);
        // Forgets earlier paintings, so that back() below can only come from this round's grab.
        painted.clear();
        const QImage image = window.pageView()->grab().toImage();
        ASSERT_FALSE(painted.empty());
        EXPECT_EQ(painted.back(), 1) << "page 2 is index 1";
        // At 96 dpi and zoom 1.5625 this is 150 / 25.4 = 5.91 pixels per millimetre, so the block
        // is expected at 16 + 59 = 75 from the left and 16 + 177 = 193 from the top.
        const double perMm = window.pageView()->screenDpi() * zoom / 25.4;
        const QRect block = blackArea(image);
        EXPECT_NEAR(block.left(), kDeskMargin + 10 * perMm, 2) << zoom;
        EXPECT_NEAR(block.top(), kDeskMargin + 30 * perMm, 2) << zoom;
        EXPECT_NEAR(block.width(), 20 * perMm, 2) << zoom;
        EXPECT_NEAR(block.height(), 10 * perMm, 2) << zoom;
        EXPECT_NEAR(window.pageView()->pageSizePixels().width(), 210 * perMm, 1);
    }
}

TEST_F(PreviewWindowTest, FitWidthFillsTheWindowWidth) {
    PreviewWindow window(QStringLiteral("预览"));
    window.setPages(blockPages(1));
    showAndRun(window, [&] {
        window.resize(1200, 700);
        window.zoomFitWidth();
        const double wide = window.zoom();
        EXPECT_LE(window.pageView()->width(), 1200);
        EXPECT_GT(window.pageView()->pageSizePixels().width(), 1000);
        window.resize(600, 700);
        const double narrow = window.zoom();  // fit width follows the window
        // The border does not scale with the window: (1200 - 32) / (600 - 32) is about 2.06, hence
        // the wide tolerance around 2.
        EXPECT_NEAR(wide / narrow, 2.0, 0.3);
        EXPECT_LE(window.pageView()->width(), 600);
        window.zoomActualSize();
        window.resize(1200, 700);
        EXPECT_DOUBLE_EQ(window.zoom(), 1.0);  // a chosen zoom stays
        window.close();
    });
}

TEST_F(PreviewWindowTest, PrintCommandRunsTheHandlerEachTimeAndMayReplaceThePages) {
    PreviewWindow window(QStringLiteral("预览"));
    window.setPages(blockPages(3));
    int prints = 0;
    window.setPrintHandler([&] {
        ++prints;
        // Replaces the pages while the print command is still running: 4 pages after the first
        // print, 5 after the second.
        window.setPages(blockPages(3 + prints));
    });
    showAndRun(window, [&] {
        window.lastPage();
        window.triggerPrint();
        window.triggerPrint();
        EXPECT_EQ(prints, 2);
        EXPECT_EQ(window.pageCount(), 5);
        // The position survives the replacement: page 3 was the last of 3 and is now the third of
        // 5.
        EXPECT_EQ(window.currentPage(), 3);
        // The toolbar's command, bound to Ctrl+P, is the same.
        ASSERT_NE(window.printAction(), nullptr);
        EXPECT_EQ(window.printAction()->shortcut(), QKeySequence(QKeySequence::Print));
        EXPECT_EQ(window.printAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
        window.printAction()->trigger();
        EXPECT_EQ(prints, 3);
        EXPECT_TRUE(window.isVisible());
        window.close();
    });
    EXPECT_TRUE(messages.empty());
}

TEST_F(PreviewWindowTest, PrintCommandDuringAPrintIsIgnored) {
    PreviewWindow window(QStringLiteral("预览"));
    window.setPages(blockPages(1));
    int prints = 0;
    // A print run lets events through for its progress window; a second click arrives that way.
    window.setPrintHandler([&] {
        ++prints;
        // Has to return without calling the handler again; a nested call that got through would
        // recurse without end.
        window.triggerPrint();
        EXPECT_FALSE(window.printAction()->isEnabled());
    });
    window.triggerPrint();
    EXPECT_EQ(prints, 1);
    EXPECT_TRUE(window.printAction()->isEnabled());
    // The block lasts no longer than the run itself, so a later command prints again.
    window.triggerPrint();
    EXPECT_EQ(prints, 2);
}

TEST_F(PreviewWindowTest, FailedPrintIsShownAndTheWindowStaysOpen) {
    PreviewWindow window(QStringLiteral("预览"));
    window.setPages(blockPages(2));
    int attempts = 0;
    window.setPrintHandler([&] {
        // The first attempt throws the application's Error and the second a plain standard
        // exception, so both kinds must be caught and shown.
        if (++attempts == 1) throw Error(QStringLiteral("打印机队列“lab”不接受打印作业"));
        throw std::runtime_error("plain failure");
    });
    showAndRun(window, [&] {
        window.triggerPrint();
        // Guards the index below. A failed ASSERT leaves just this lambda, which skips close(),
        // and the guarded wait in showAndRun then ends the test.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].first, QStringLiteral("打印机队列“lab”不接受打印作业"));
        EXPECT_TRUE(messages[0].second);
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.printAction()->isEnabled());
        window.triggerPrint();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].first, QStringLiteral("plain failure"));
        EXPECT_TRUE(window.isVisible());
        window.close();
    });
    EXPECT_EQ(attempts, 2);
}

TEST_F(PreviewWindowTest, PageThatCannotBePaintedSaysSoInsteadOfCrashing) {
    PreviewWindow window(QStringLiteral("预览"));
    window.setPages({1, QSizeF(210, 160), [](QPainter&, int) { throw Error(QStringLiteral("字体缺失")); }});
    // Grabbing paints the view at once, so the callback's exception is raised and has to be caught
    // inside the painting code, which keeps its text for renderError().
    window.pageView()->grab();
    EXPECT_EQ(window.pageView()->renderError(), QStringLiteral("字体缺失"));
}

TEST_F(PreviewWindowTest, NoPagesShowsAnEmptyPreview) {
    PreviewWindow window(QStringLiteral("预览"));
    window.setPages({0, QSizeF(210, 160), {}});
    EXPECT_EQ(window.pageCount(), 0);
    // Zero stands for no current page, and nextPage() must not move it to 1.
    EXPECT_EQ(window.currentPage(), 0);
    window.nextPage();
    EXPECT_EQ(window.currentPage(), 0);
    EXPECT_EQ(window.pageLabelText(), QStringLiteral("第 0 页 / 共 0 页"));
}

TEST_F(PreviewWindowTest, WithoutWindowsIsAClearErrorBeforeAnythingIsShown) {
    overrideWindowsAvailable(0);
    PreviewWindow window(QStringLiteral("维修派工单 12 - 预览"));
    window.setPages(blockPages(1));
    try {
        window.showAndWait();
        // Reached only if showAndWait returns normally; the error expected instead has to name
        // both the print preview and the display.
        FAIL() << "showAndWait returned without a display";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("打印预览"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("显示"))) << e.what();
    }
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace ostrivan::output
