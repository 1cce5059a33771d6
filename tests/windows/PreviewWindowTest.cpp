// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "app/Application.h"
#include "app/Error.h"
#include "app/ErrorDisplay.h"
#include "engine/Document.h"
#include "windows/PreviewControls.h"
#include "windows/PreviewPageView.h"
#include "windows/PreviewWindow.h"
#include "windows/PrintDialog.h"
#include "windows/ViewMemory.h"

namespace ostrivan::windows {
namespace {

// Drives the print preview window through its public calls and through simulated keys, mouse and
// dialogs, then checks what the user would see: page, zoom, labels, pixels, messages. Synthetic
// pages come from small builders whose paint callback can log the page indices asked for, so
// rendering can be measured as well as navigation. Tests that need the blocking wait queue their
// steps first and then enter it, and the steps must close the window; the others just activate the
// window or grab it. View settings live in process-wide memory shared by successive windows, so
// the fixture resets them before each test. Page numbers in window calls count from 1, while paint
// callbacks, page rectangles and the highlight count from 0.
constexpr int kDeskMargin = 16;  // grey border the page view keeps around the page

// Pages that draw a black 20 x 10 mm block at (10 mm, 30 mm), scaled the way the callback
// contract says, and record which pages were asked for.
PreviewPages blockPages(int count, std::vector<int>* painted = nullptr) {
    // The log pointer is captured as it is, so the vector must still exist whenever a page is
    // painted. The log gets zero-based indices: painting page 2 appends 1.
    return {count, QSizeF(210, 160), [painted](QPainter& painter, int pageIndex) {
                if (painted) painted->push_back(pageIndex);
                // The scale comes from the device being painted on, so the same callback fits
                // every zoom. At 96 dpi a millimetre is 96 / 25.4 = 3.78 pixels and the block
                // starts about 38 pixels in and 113 down.
                const double perMm = painter.device()->logicalDpiX() / 25.4;
                painter.fillRect(QRectF(10 * perMm, 30 * perMm, 20 * perMm, 10 * perMm), Qt::black);
            }};
}

// Pages as above whose text the search looks through: page N holds "第 N 页", and the pages
// listed in `marked` also "检修记录".
PreviewPages textPages(int count, const std::vector<int>& marked) {
    // Painting still draws just the black block; the text exists only in the engine document built
    // below. A search hit in these tests therefore comes from the document and not from pixels.
    PreviewPages pages = blockPages(count);
    auto document = std::make_shared<engine::Document>();
    // Same proportions as the 210 x 160 page size that blockPages reports, at ten units to the
    // millimetre.
    document->page.paperWidth = 2100;
    document->page.paperLength = 1600;
    // Counts from 1 because both the printed text and the `marked` list use page numbers; page p
    // ends up at index p - 1 of the document.
    for (int p = 1; p <= count; ++p) {
        engine::Page page;
        std::vector<QString> lines{QStringLiteral("第 %1 页").arg(p)};
        if (std::find(marked.begin(), marked.end(), p) != marked.end()) lines.push_back(QStringLiteral("检修记录"));
        for (size_t i = 0; i < lines.size(); ++i) {
            auto run = std::make_shared<engine::TextRun>();
            run->lines.push_back({lines[i], 0, 40, 300});
            engine::Item item;
            item.kind = engine::ItemKind::Text;
            item.x = 100;
            // Lines are stacked 100 units apart, so the page text sits at 300 and the marked text,
            // where there is one, at 400. With items 50 high the two never overlap.
            item.y = float(300 + 100 * i);
            item.w = 300;
            item.h = 50;
            item.text = run;
            page.items.push_back(item);
        }
        document->pages.push_back(std::move(page));
    }
    // The returned pointer shares ownership of the whole document while pointing at one page
    // inside it, so a page stays valid for as long as a caller holds it. The index counts from 0
    // and is not checked, so it must be below the page count.
    pages.pageAt = [document](int index) {
        return std::shared_ptr<const engine::Page>(document, &document->pages[size_t(index)]);
    };
    return pages;
}

// Bounding box of the nearly black pixels, grown one pixel at a time. The threshold of 20 leaves
// out the grey desk and blended edges; an image without black gives a null rectangle of width 0,
// which then fails the size checks.
QRect blackArea(const QImage& image) {
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 20) area |= QRect(x, y, 1, 1);
    return area;
}

// Gives each test a Qt application, fresh view settings and a list of the messages shown to the
// user, and offers a guarded way to run steps inside the blocking showAndWait.
class PreviewWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come first: widgets cannot be created before the application object exists.
        ensureApplication();
        // Each test opens its windows as a first window of the process would.
        ViewMemory::of("preview") = ViewMemory();
    }
    void TearDown() override {
        // Done here and not at the end of the test that sets it, so that the override is lifted
        // even when an assertion leaves that test early.
        overrideWindowsAvailable(-1);
    }

    // Runs `steps` once the window is up, then waits in showAndWait; a window left open is
    // closed after a while so that a fault fails the test instead of hanging it.
    void showAndRun(PreviewWindow& window, const std::function<void()>& steps) {
        // Queued before the wait begins, so it fires once the event loop inside showAndWait runs.
        // An ASSERT in `steps` leaves just the lambda and skips its closing call; the guard below
        // then ends the wait.
        QTimer::singleShot(0, &window, steps);
        EXPECT_FALSE(test::waitGuarded(window, [&] { window.showAndWait(); }))
            << "showAndWait did not return when the window closed";
        EXPECT_FALSE(window.isVisible());
    }

    // Must stay declared before `messages`, which is a reference into it and is initialised in
    // declaration order.
    ostrivan::test::CapturedMessages captured_;
    std::vector<std::pair<QString, bool>>& messages = captured_.messages;
};

// Walks one window through its opening state and then every navigation call, including those that
// run past either end.
TEST_F(PreviewWindowTest, OpensInNormalStateAndNavigatesThePages) {
    PreviewWindow window(QStringLiteral("维修派工单 12 - 预览"));
    window.setPages(blockPages(3));
    showAndRun(window, [&] {
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.isModal());
        // Tests three flags at once, so an activated window, which carries a flag of its own,
        // still passes as being in its normal state.
        EXPECT_FALSE(window.windowState() &
                     (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
        EXPECT_EQ(window.windowTitle(), QStringLiteral("维修派工单 12 - 预览"));
        // Qt's own dialogs (a file dialog, a message box's button) speak Chinese with it.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
        EXPECT_EQ(window.pageCount(), 3);
        EXPECT_EQ(window.currentPage(), 1);
        EXPECT_EQ(window.pageLabelText(), QStringLiteral("第 1 页 / 共 3 页"));
        // Opens at fit width: the page spans most of the viewport.
        const QWidget* viewport = window.pageView()->viewport();
        // Two bounds around fit width: more than 80 % of the viewport shows the zoom was fitted,
        // and no more than the viewport shows that nothing is cut off at the sides.
        EXPECT_GT(window.pageView()->pageSizePixels().width(), viewport->width() * 0.8);
        EXPECT_LE(window.pageView()->pageSizePixels().width(), viewport->width());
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
        // Each move starts where the previous one ended, so the order of the table matters. The
        // pages run 2, 3, 3, 2, 1, 1, 3, 1, 2: moves past an end stay on that end, 99 becomes 3
        // and 0 becomes 1.
        for (const auto& move : moves) {
            move.step();
            EXPECT_EQ(window.currentPage(), move.expected);
        }
        EXPECT_EQ(window.pageLabelText(), QStringLiteral("第 2 页 / 共 3 页"));
        window.close();
    });
}

// Measures the black block in a grab of the view, which shows that a page is drawn anew at the
// zoomed resolution and lands where its millimetres say it should.
TEST_F(PreviewWindowTest, PagesAreRenderedAtTheDeviceDpiForEachZoom) {
    PreviewWindow window(QStringLiteral("预览"));
    std::vector<int> painted;
    window.setPages(blockPages(5, &painted));
    window.resize(1700, 1400);  // room for the whole of page 2 at 150 %, beside the thumbnails
    ASSERT_TRUE(test::showActive(window));
    window.goToPage(2);
    PreviewPageView* view = window.pageView();
    // 100 %, two steps up (125 %, 150 %), one step down from 100 % (75 %).
    for (double zoom : {1.0, 1.5, 0.75}) {
        // Every pass starts again from 100 %, so the steps do not add up across passes: two steps
        // up give 150 % and one step down gives 75 %.
        window.zoomActualSize();
        if (zoom > 1) window.zoomIn(), window.zoomIn();
        if (zoom < 1) window.zoomOut();
        ASSERT_NEAR(window.zoom(), zoom, 1e-9);
        // Goes to the page again because the zoom change alters the page height and with it the
        // scroll position.
        window.goToPage(2);
        // Cleared right before the grab, so the index found below must come from painting at this
        // zoom and not from an earlier one.
        painted.clear();
        const QImage image = view->viewport()->grab().toImage();
        ASSERT_TRUE(std::find(painted.begin(), painted.end(), 1) != painted.end()) << "page 2 is index 1";
        const QRect page = view->pageRect(1);
        // The copy below is meaningful only if the whole page is in the viewport. At 96 dpi and
        // 150 % the page is about 1191 x 907 pixels, which the window size chosen above leaves
        // room for.
        ASSERT_TRUE(view->viewport()->rect().contains(page)) << zoom;
        // Expected pixels per millimetre on screen. At 96 dpi and 150 % this is 5.67, so the block
        // should start near 57 pixels from the left; the 2 pixel tolerance absorbs rounding and
        // blended edges.
        const double perMm = view->screenDpi() * zoom / 25.4;
        const QRect block = blackArea(image.copy(page));
        EXPECT_NEAR(block.left(), 10 * perMm, 2) << zoom;
        EXPECT_NEAR(block.top(), 30 * perMm, 2) << zoom;
        EXPECT_NEAR(block.width(), 20 * perMm, 2) << zoom;
        EXPECT_NEAR(block.height(), 10 * perMm, 2) << zoom;
        EXPECT_NEAR(view->pageSizePixels().width(), 210 * perMm, 1);
        EXPECT_EQ(page.top(), kDeskMargin) << "the page gone to starts at the top of the view";
    }
}

// Fit width is a mode that follows the window, while an explicit percentage is a fixed value; both
// are checked by resizing the window while it is shown.
TEST_F(PreviewWindowTest, FitWidthFillsTheWindowWidth) {
    PreviewWindow window(QStringLiteral("预览"));
    window.setPages(blockPages(1));
    showAndRun(window, [&] {
        window.resize(1400, 700);
        window.zoomFitWidth();
        const double wide = window.zoom();
        const int viewWide = window.pageView()->viewport()->width();
        EXPECT_LE(window.pageView()->pageSizePixels().width(), viewWide);
        // The page may fall short of the viewport by the desk margin on both sides plus 2 pixels
        // of rounding, 34 pixels in all.
        EXPECT_GT(window.pageView()->pageSizePixels().width(), viewWide - 2 * kDeskMargin - 2);
        window.resize(800, 700);
        const double narrow = window.zoom();  // fit width follows the window
        const int viewNarrow = window.pageView()->viewport()->width();
        // The zoom must scale with the width left between the margins, not with the whole
        // viewport. With viewports of 1100 and 500 pixels the ratio would be 1068 / 468 = 2.28 and
        // not 2.2.
        EXPECT_NEAR(wide / narrow, double(viewWide - 2 * kDeskMargin) / (viewNarrow - 2 * kDeskMargin), 0.02);
        EXPECT_LE(window.pageView()->pageSizePixels().width(), viewNarrow);
        window.zoomActualSize();
        window.resize(1200, 700);
        EXPECT_DOUBLE_EQ(window.zoom(), 1.0);  // a chosen zoom stays
        window.close();
    });
}

// A print handler may call setPages on the window that is running it, and the reader's place has
// to survive that.
TEST_F(PreviewWindowTest, PrintCommandRunsTheHandlerEachTimeAndMayReplaceThePages) {
    PreviewWindow window(QStringLiteral("预览"));
    window.setPages(blockPages(3));
    int prints = 0;
    window.setPrintHandler([&](const delivery::PrintChoice&) {
        ++prints;
        // Each run leaves one page more than the last: 4 after the first, 5 after the second. The
        // page count therefore also tells whether the handler's pages were taken over.
        window.setPages(blockPages(3 + prints));
    });
    showAndRun(window, [&] {
        window.lastPage();
        // print() takes a finished choice and goes straight to the handler, without the dialog
        // that the action brings up.
        window.print({});
        window.print({});
        EXPECT_EQ(prints, 2);
        EXPECT_EQ(window.pageCount(), 5);
        // Page 3 was the last page before printing; it is kept although the replaced set is
        // longer, neither reset to 1 nor moved to the new end.
        EXPECT_EQ(window.currentPage(), 3);
        // The toolbar's command, bound to Ctrl+P, is the same.
        ASSERT_NE(window.printAction(), nullptr);
        EXPECT_EQ(window.printAction()->shortcut(), QKeySequence(QKeySequence::Print));
        EXPECT_EQ(window.printAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
        // Must be set up before the trigger: the action blocks inside the modal dialog, so nothing
        // after it would run to accept the dialog.
        test::onNextModal(&window, [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
        window.printAction()->trigger();
        EXPECT_EQ(prints, 3);
        EXPECT_TRUE(window.isVisible());
        window.close();
    });
    EXPECT_TRUE(messages.empty());
}

// Printing must not nest. The handler itself asks for another print in both ways, and the count
// stays at one for the outer call.
TEST_F(PreviewWindowTest, PrintCommandDuringAPrintIsIgnored) {
    PreviewWindow window(QStringLiteral("预览"));
    window.setPages(blockPages(1));
    int prints = 0;
    // A print run lets events through for its progress window; a second click arrives that way.
    window.setPrintHandler([&](const delivery::PrintChoice& choice) {
        ++prints;
        window.print(choice);
        window.triggerPrint();  // no dialog comes up either
        // Still disabled after the two ignored requests, so they did not release the lock that
        // belongs to the outer print.
        EXPECT_FALSE(window.printAction()->isEnabled());
    });
    window.print({});
    EXPECT_EQ(prints, 1);
    EXPECT_TRUE(window.printAction()->isEnabled());
    // A second print from outside runs again, which shows that the lock is released when the
    // handler returns.
    window.print({});
    EXPECT_EQ(prints, 2);
}

// Covers both kinds of exception a handler may throw: the program's own Error and a plain standard
// one. Either becomes a message, and print() returns normally so that the window can go on.
TEST_F(PreviewWindowTest, FailedPrintIsShownAndTheWindowStaysOpen) {
    PreviewWindow window(QStringLiteral("预览"));
    window.setPages(blockPages(2));
    int attempts = 0;
    window.setPrintHandler([&](const delivery::PrintChoice&) {
        if (++attempts == 1) throw Error(QStringLiteral("打印机队列“lab”不接受打印作业"));
        throw std::runtime_error("plain failure");
    });
    showAndRun(window, [&] {
        window.print({});
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].first, QStringLiteral("打印机队列“lab”不接受打印作业"));
        EXPECT_TRUE(messages[0].second);
        EXPECT_TRUE(window.isVisible());
        // The command has to be enabled again on the failure path too, otherwise one failed print
        // would block the next attempt.
        EXPECT_TRUE(window.printAction()->isEnabled());
        window.print({});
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
    // Grabbing forces a paint without showing the window. The exception must be caught within the
    // paint, since Qt does not support exceptions passing through its event dispatch; its text is
    // kept for the next check.
    window.pageView()->viewport()->grab();
    EXPECT_EQ(window.pageView()->renderError(), QStringLiteral("字体缺失"));
}

TEST_F(PreviewWindowTest, NoPagesShowsAnEmptyPreview) {
    PreviewWindow window(QStringLiteral("预览"));
    // An empty paint callback goes with a count of 0. Page 0 stands for having no current page,
    // and moving on from it must leave it at 0.
    window.setPages({0, QSizeF(210, 160), {}});
    EXPECT_EQ(window.pageCount(), 0);
    EXPECT_EQ(window.currentPage(), 0);
    window.nextPage();
    EXPECT_EQ(window.currentPage(), 0);
    EXPECT_EQ(window.pageLabelText(), QStringLiteral("第 0 页 / 共 0 页"));
    // What shows instead of pages is easy to read: white text on a dark box over the grey desk.
    window.pageView()->setEmptyText(QStringLiteral("无法显示报表:数据库连接不上"));
    window.resize(900, 600);
    const QImage shown = window.pageView()->viewport()->grab().toImage();
    // A strip of 300 x 20 pixels at the centre of the view, where the text is expected.
    const QRect middle(shown.width() / 2 - 150, shown.height() / 2 - 10, 300, 20);
    int darkBox = 0, whiteText = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x) {
            const int gray = qGray(shown.pixel(x, y));
            // Counts clearly dark and clearly light pixels. Shades from 70 to 170, such as blended
            // letter edges, count as neither. Of the 6000 pixels in the strip more than 2000 must
            // be dark.
            darkBox += gray < 70;
            whiteText += gray > 170;
        }
    EXPECT_GT(darkBox, middle.width() * middle.height() / 3) << "a dark box behind the text";
    EXPECT_GT(whiteText, 30) << "white text on it";
}

// The keys and the mouse of a desktop viewer, on the shown window: each case one user action from
// a known page and zoom, and where it leaves the window.
TEST_F(PreviewWindowTest, KeysAndMouseWorkAsInDesktopViewers) {
    PreviewWindow window(QStringLiteral("预览"));
    // Only pages 2 and 4 hold the searched text, so each search step has one right answer and
    // going round the end can be told from standing still.
    window.setPages(textPages(5, {2, 4}));
    window.resize(1000, 700);
    ASSERT_TRUE(test::showActive(window));
    PreviewPageView* view = window.pageView();
    view->setFocus();
    QLineEdit* search = window.controls()->searchBox();
    QLineEdit* pageBox = window.controls()->pageBox();
    const struct {
        const char* what;
        int fromPage;
        std::function<void()> act;
        int page;     // where it leaves the view
        int percent;  // the zoom it leaves, 0: not looked at
    } cases[] = {
        {"End", 1, [&] { test::press(view, Qt::Key_End); }, 5, 0},
        {"Home", 5, [&] { test::press(view, Qt::Key_Home); }, 1, 0},
        {"Ctrl+End", 1, [&] { test::press(view, Qt::CTRL | Qt::Key_End); }, 5, 0},
        {"Ctrl+Home", 5, [&] { test::press(view, Qt::CTRL | Qt::Key_Home); }, 1, 0},
        {"PageDown", 2, [&] { test::press(view, Qt::Key_PageDown); }, 3, 0},
        {"PageUp", 3, [&] { test::press(view, Qt::Key_PageUp); }, 2, 0},
        {"Ctrl+Plus", 1, [&] { test::press(view, QKeySequence::ZoomIn); }, 1, 125},
        {"Ctrl+=", 1, [&] { test::press(view, Qt::CTRL | Qt::Key_Equal); }, 1, 125},
        {"Ctrl+Minus", 1, [&] { test::press(view, Qt::CTRL | Qt::Key_Minus); }, 1, 75},
        {"Ctrl+0", 1, [&] { window.zoomFitWidth(), test::press(view, Qt::CTRL | Qt::Key_0); }, 1, 100},
        {"Ctrl+wheel up", 1, [&] { test::wheel(view->viewport(), 1, Qt::ControlModifier); }, 1, 125},
        {"Ctrl+wheel down", 1, [&] { test::wheel(view->viewport(), -2, Qt::ControlModifier); }, 1, 50},
        {"zoom box: 120 typed", 1,
         [&] {
             QLineEdit* box = window.controls()->zoomBox()->lineEdit();
             box->setFocus();
             // Selecting the old text first makes the typed digits replace it instead of being
             // inserted into it.
             box->selectAll();
             test::type(box, QStringLiteral("120"), true);
         },
         1, 120},
        {"page box: 4", 1, [&] { pageBox->setFocus(), pageBox->selectAll(), test::type(pageBox, "4", true); }, 4, 0},
        {"page box: 999", 1, [&] { pageBox->setFocus(), pageBox->selectAll(), test::type(pageBox, "999", true); }, 5, 0},
        {"page box: 0", 3, [&] { pageBox->setFocus(), pageBox->selectAll(), test::type(pageBox, "0", true); }, 1, 0},
        {"Ctrl+F, typed, Enter", 1,
         [&] {
             // The F3 and Enter cases further down rely on the text typed here staying in the
             // search box, so this case has to run before them.
             test::press(view, QKeySequence::Find);
             ASSERT_TRUE(search->hasFocus()) << "Ctrl+F puts the cursor in the search box";
             test::type(search, QStringLiteral("检修记录"), true);
         },
         2, 0},
        {"F3: the next place", 2, [&] { test::press(view, Qt::Key_F3); }, 4, 0},
        {"F3 again: round to the first", 4, [&] { test::press(view, Qt::Key_F3); }, 2, 0},
        {"Shift+F3: the previous place", 2, [&] { test::press(view, Qt::SHIFT | Qt::Key_F3); }, 4, 0},
        {"Enter in the search box again", 4, [&] { test::type(search, QString(), true); }, 2, 0},
        {"thumbnail clicked", 1,
         [&] {
             PreviewPageView* strip = window.thumbnailView();
             ASSERT_TRUE(strip->isVisible());
             // The strip's rectangles count from 0, so rectangle 2 is page 3.
             QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->pageRect(2).center());
         },
         3, 0},
    };
    // Zoom, page and focus are set anew for each case, but the search text is carried over. That
    // is why the cases go 2, 4, back round to 2, and then backwards to 4.
    for (const auto& c : cases) {
        window.zoomActualSize();
        window.goToPage(c.fromPage);
        view->setFocus();
        c.act();
        EXPECT_EQ(window.currentPage(), c.page) << c.what;
        if (c.percent) {
            // Rounded before comparing, because a zoom held as a fraction may come out a hair
            // below the whole percentage and would be cut to one less.
            EXPECT_EQ(int(std::lround(window.zoom() * 100)), c.percent) << c.what;
        }
        EXPECT_EQ(pageBox->text(), QString::number(window.currentPage())) << c.what << ": the page box shows the page";
    }
    // Left by the last search, the Enter case that went round from page 4 to 2. The thumbnail
    // click after it moved the view to page 3 without touching the status text or the highlight.
    EXPECT_EQ(window.statusText(), QStringLiteral("“检修记录”在第 2 页"));
    EXPECT_EQ(window.pageView()->highlightPage(), 1);
    // Typed into the search box, Home moves the cursor there, not the pages.
    window.goToPage(3);
    search->setFocus();
    test::press(search, Qt::Key_Home);
    EXPECT_EQ(search->cursorPosition(), 0);
    EXPECT_EQ(window.currentPage(), 3);
}

// The page and zoom boxes read out what the view shows: a number typed is the one taken (never
// completed to a longer choice), a zoom the view cannot give reads out as the one it gives, and a
// number typed but not entered gives way once the page or the zoom changes some other way.
TEST_F(PreviewWindowTest, ThePageAndZoomBoxesReadOutWhatTheViewShows) {
    PreviewWindow window(QStringLiteral("预览"));
    window.setPages(blockPages(5));
    window.resize(1000, 700);
    ASSERT_TRUE(test::showActive(window));
    PreviewPageView* view = window.pageView();
    PreviewPageView* strip = window.thumbnailView();
    QLineEdit* pageBox = window.controls()->pageBox();
    QLineEdit* zoomBox = window.controls()->zoomBox()->lineEdit();
    // With `enter` false the text stays in the box uncommitted, which is the state the later cases
    // need.
    auto typeInto = [](QLineEdit* box, const QString& text, bool enter) {
        box->setFocus();
        box->selectAll();
        test::type(box, text, enter);
    };
    const struct {
        const char* what;
        int fromPercent;
        std::function<void()> act;
        int page;
        int percent;
        QString zoomText;
    } cases[] = {
        {"15 typed", 100, [&] { typeInto(zoomBox, QStringLiteral("15"), true); }, 1, 15, QStringLiteral("15%")},
        {"9 typed at 10 %", 10, [&] { typeInto(zoomBox, QStringLiteral("9"), true); }, 1, 10, QStringLiteral("10%")},
        {"a word typed", 75, [&] { typeInto(zoomBox, QStringLiteral("大些"), true); }, 1, 75, QStringLiteral("75%")},
        {"a zoom typed, then Ctrl+wheel", 100,
         [&] {
             typeInto(zoomBox, QStringLiteral("300"), false);
             // The step is taken from the zoom in force, not from the unentered text: 100 goes to
             // 125, and the 300 in the box is dropped.
             test::wheel(view->viewport(), 1, Qt::ControlModifier);
         },
         1, 125, QStringLiteral("125%")},
        {"a page typed, then a thumbnail clicked", 100,
         [&] {
             typeInto(pageBox, QStringLiteral("4"), false);
             // Rectangle 1 is page 2, so the box must end up reading 2 and not the 4 that was
             // typed.
             QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->pageRect(1).center());
         },
         2, 100, QStringLiteral("100%")},
        {"a page typed, then Ctrl+End", 100,
         [&] {
             typeInto(pageBox, QStringLiteral("3"), false);
             test::press(view, Qt::CTRL | Qt::Key_End);
         },
         5, 100, QStringLiteral("100%")},
    };
    for (const auto& c : cases) {
        // Set on the view directly because the cases start from different percentages. Starting at
        // 10 shows that 9 is held at the lower limit, and starting at 75 that a word leaves the
        // zoom alone.
        view->setZoomMode(PreviewPageView::ZoomMode::Percent, c.fromPercent);
        window.goToPage(1);
        view->setFocus();
        c.act();
        EXPECT_EQ(window.currentPage(), c.page) << c.what;
        EXPECT_EQ(int(std::lround(window.zoom() * 100)), c.percent) << c.what;
        EXPECT_EQ(zoomBox->text(), c.zoomText) << c.what;
        EXPECT_EQ(pageBox->text(), QString::number(c.page)) << c.what;
    }
}

// At the size it first opens with, every command of the toolbar is on it (none behind its »
// button), and the page box and label show a five-digit page number whole.
TEST_F(PreviewWindowTest, AtItsFirstSizeTheToolbarHoldsEveryCommandAndFiveDigitPages) {
    PreviewWindow window(QStringLiteral("维修派工单 1002 - 预览"));
    window.setPages(blockPages(33339));
    showAndRun(window, [&] {
        auto* toolbar = window.findChild<QToolBar*>();
        ASSERT_NE(toolbar, nullptr);
        QCoreApplication::processEvents();  // the toolbar lays its buttons out later
        for (QAction* a : toolbar->actions()) {
            if (a->isSeparator()) continue;
            const QWidget* shown = toolbar->widgetForAction(a);
            // An action without a widget on the toolbar fails here as well, and its name is
            // printed to tell which one is missing.
            EXPECT_TRUE(shown && shown->isVisible()) << a->objectName().toStdString() << " " << a->text().toStdString();
        }
        // The name Qt gives its own overflow button. The button may be absent or merely hidden,
        // and both mean that everything fits.
        const auto* more = toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        EXPECT_TRUE(!more || !more->isVisible()) << "commands behind the toolbar's » button";
        window.lastPage();
        QLineEdit* box = window.controls()->pageBox();
        EXPECT_EQ(box->text(), QStringLiteral("33339"));
        // The text's room: the box less its frame and the line edit's own margins.
        const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
        EXPECT_GE(box->width() - 2 * frame - 6, box->fontMetrics().horizontalAdvance(box->text()));
        const auto* label = window.findChild<QLabel*>(QStringLiteral("pageLabel"));
        EXPECT_EQ(label->text(), QStringLiteral("第 33339 页 / 共 33339 页"));
        // Measured inside the label's frame and margins, since the text has only that room before
        // it is cut.
        EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()));
        window.close();
    });
}

// Ctrl+W closes the window, as Esc does; the next preview of the process opens where the user
// left this one, at its size.
TEST_F(PreviewWindowTest, CtrlWClosesAndTheNextWindowOpensWhereThisOneWasLeft) {
    const QRect left(140, 110, 820, 610);
    {
        PreviewWindow first(QStringLiteral("预览"));
        first.setPages(blockPages(2));
        showAndRun(first, [&] {
            first.setGeometry(left);
            // Lets the move and resize events arrive before the window is closed by the key.
            QCoreApplication::processEvents();
            ASSERT_TRUE(test::showActive(first));
            test::press(first.pageView(), Qt::CTRL | Qt::Key_W);
            EXPECT_FALSE(first.isVisible()) << "Ctrl+W";
        });
        EXPECT_EQ(first.geometry(), left);
    }
    PreviewWindow next(QStringLiteral("预览"));
    next.setPages(blockPages(2));
    showAndRun(next, [&] {
        EXPECT_EQ(next.geometry(), left);
        ASSERT_TRUE(test::showActive(next));
        test::press(next.pageView(), Qt::Key_Escape);
        EXPECT_FALSE(next.isVisible()) << "Esc";
    });
    // Maximised, it opens maximised again.
    {
        PreviewWindow maximised(QStringLiteral("预览"));
        maximised.setPages(blockPages(2));
        showAndRun(maximised, [&] {
            maximised.showMaximized();
            // Gives the change of window state time to take effect before the close.
            QCoreApplication::processEvents();
            maximised.close();
        });
    }
    PreviewWindow last(QStringLiteral("预览"));
    last.setPages(blockPages(2));
    showAndRun(last, [&] {
        EXPECT_TRUE(last.isMaximized());
        last.close();
    });
}

// Wheel and drag scrolling, in the continuous layout first and then with a single page at a time.
TEST_F(PreviewWindowTest, TheWheelGoesOnToTheNextPage) {
    PreviewWindow window(QStringLiteral("预览"));
    window.setPages(blockPages(3));
    window.resize(1400, 600);
    ASSERT_TRUE(test::showActive(window));
    PreviewPageView* view = window.pageView();
    window.zoomFitWidth();
    // Continuous pages: thirty notches at page width scroll well past page 1.
    test::wheel(view->viewport(), -30);
    EXPECT_GT(window.currentPage(), 1);
    EXPECT_GT(view->verticalScrollBar()->value(), view->pageSizePixels().height());
    // One page at a time: at the end of the page the next notch turns it, and back up likewise.
    window.controls()->action("continuous")->trigger();
    ASSERT_EQ(view->pageLayout(), PreviewPageView::Layout::SinglePage);
    window.firstPage();
    // Sixty notches are far more than needed, so the wheel passes the ends of pages 1 and 2 and
    // then stays at the end of page 3.
    test::wheel(view->viewport(), -60);
    EXPECT_EQ(window.currentPage(), 3);
    const int bottom = view->verticalScrollBar()->maximum();
    EXPECT_GT(bottom, 0) << "a page at page width is taller than the window";
    // Page 3 is scrolled to its end here, so a notch up has room within the page and must not turn
    // it.
    test::wheel(view->viewport(), 1);
    EXPECT_EQ(window.currentPage(), 3) << "one notch up scrolls within the page";
    test::wheel(view->viewport(), 60);
    EXPECT_EQ(window.currentPage(), 1);
    // Dragging the page with the mouse moves it.
    window.controls()->action("continuous")->trigger();
    window.goToPage(2);
    const int before = view->verticalScrollBar()->value();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(300, 400));
    QTest::mouseMove(view->viewport(), QPoint(300, 250));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(300, 250));
    // The pointer moves up from 400 to 250, so the content follows it by 150 pixels and the scroll
    // bar goes forward by the same amount.
    EXPECT_EQ(view->verticalScrollBar()->value(), before + 150);
}

// Follows the three ways to the commands: the context menu, a cancelled print dialog, and an
// accepted one whose settings must reach the handler unchanged.
TEST_F(PreviewWindowTest, PopUpMenuAndPrintDialogChooseWhatIsPrinted) {
    PreviewWindow window(QStringLiteral("预览"));
    window.setPages(blockPages(4));
    std::vector<delivery::PrintChoice> printed;
    window.setPrintHandler([&](const delivery::PrintChoice& choice) { printed.push_back(choice); });
    ASSERT_TRUE(test::showActive(window));
    // Right click on the page: the window's commands.
    QStringList texts;
    // The menu runs its own event loop, so the texts are collected from inside it and the menu is
    // then closed to let the event call below return.
    test::onNextModal(&window, [&](QWidget* menu) {
        for (QAction* a : menu->actions()) texts << a->text();
        menu->close();
    });
    QWidget* viewport = window.pageView()->viewport();
    // Carries the same point in viewport and in screen coordinates, as a real right click would.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(50, 50), viewport->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(viewport, &click);
    for (const char* text : {"打印", "首页", "下一页", "末页", "缩放", "连续页", "缩略图", "查找下一个", "关闭"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text << ": " << texts.join(u',').toStdString();
    // Ctrl+P: the dialog first; cancelled, nothing is printed. (The window is active again once
    // the menu is gone, as after a click on it.)
    ASSERT_TRUE(test::showActive(window));
    bool cancelled = false;
    test::onNextModal(&window, [&](QWidget* w) {
        // Noted before rejecting, so the test can tell a cancelled print dialog from no dialog, or
        // some other one, having come up.
        cancelled = qobject_cast<PrintDialog*>(w) != nullptr;
        static_cast<QDialog*>(w)->reject();
    });
    test::press(window.pageView(), QKeySequence::Print);
    ASSERT_TRUE(cancelled) << "Ctrl+P brought up the print dialog";
    EXPECT_TRUE(printed.empty());
    // Pages 2-3, two collated copies, on a printer of the list (here a PDF file's name).
    QString offered;
    test::onNextModal(&window, [&](QWidget* w) {
        auto* dialog = qobject_cast<PrintDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        // Read before the range is set: the dialog starts out ending at the document's last page.
        EXPECT_EQ(dialog->lastPage(), 4);
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printer"));
        ASSERT_NE(printers, nullptr);
        EXPECT_TRUE(printers->isVisibleTo(dialog)) << "the built-in preview lets the user choose the printer";
        // Added to the list first so that choosing this printer finds an entry; it also keeps the
        // test independent of the printers installed.
        printers->addItem(QStringLiteral("/tmp/派工单.pdf"));
        dialog->setPrinter(QStringLiteral("/tmp/派工单.pdf"));
        dialog->setRange(2, 3);
        dialog->setCopies(2);
        dialog->setCollated(true);
        // Read while the dialog is still up, since it cannot be relied on after the trigger
        // returns.
        offered = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->text();
        dialog->accept();
    });
    window.printAction()->trigger();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].printer, QStringLiteral("/tmp/派工单.pdf"));
    EXPECT_EQ(printed[0].firstPage, 2);
    EXPECT_EQ(printed[0].lastPage, 3);
    EXPECT_EQ(printed[0].copies, 2);
    EXPECT_TRUE(printed[0].collated);
    EXPECT_EQ(offered, QStringLiteral("打印"));
    window.close();
}

// Uses 2000 pages so that drawing or keeping them all would show at once, both in the log of
// painted pages and in the size of the rendered images.
TEST_F(PreviewWindowTest, OnlyPagesInViewAreRenderedAndMemoryStaysBounded) {
    PreviewWindow window(QStringLiteral("预览"));
    std::vector<int> painted;
    window.setPages(blockPages(2000, &painted));
    window.resize(1000, 700);
    ASSERT_TRUE(test::showActive(window));
    window.zoomFitWidth();
    PreviewPageView* view = window.pageView();
    painted.clear();  // the thumbnails drew theirs as the window came up
    view->viewport()->grab();
    EXPECT_LE(painted.size(), 3u) << "page 1 and what else shows of the next";
    qint64 most = 0;
    // Steps of 37 from 1 visit 55 pages, the last being 1999. The jumps are wide enough that
    // neighbouring stops share no pages, so the cache has to let old ones go.
    for (int page = 1; page <= 2000; page += 37) {
        window.goToPage(page);
        view->viewport()->grab();
        most = qMax(most, view->renderedBytes());
        EXPECT_LE(view->renderedPages(), 8);
    }
    window.lastPage();
    view->viewport()->grab();
    // Index 1999 is page 2000, the page just gone to.
    EXPECT_EQ(painted.back(), 1999);
    // Integer division gives 54, so the limit is 54 * 3 + 12 = 174 drawings: about three pages for
    // each stop and some to spare, far below the 2000 that drawing every page would take.
    EXPECT_LT(painted.size(), 2000u / 37 * 3 + 12) << "pages skipped over are never drawn";
    const double ratio = view->devicePixelRatioF();
    // Size of one rendered page at four bytes a pixel in device pixels; the extra pixel each way
    // allows for rounding up. Eight of these bound the largest total seen, matching the limit of
    // eight kept pages.
    const double pageBytes = (view->pageSizePixels().width() * ratio + 1) * (view->pageSizePixels().height() * ratio + 1) * 4;
    EXPECT_LE(double(most), 8 * pageBytes);
    // The thumbnails draw only what their strip shows, too.
    EXPECT_LE(window.thumbnailView()->renderedPages(), 12);
    window.close();
}

// The first window changes its zoom, layout and thumbnails without ever being shown, and a second
// one built after it must start with those choices.
TEST_F(PreviewWindowTest, TheZoomChosenIsKeptForTheNextWindow) {
    {
        PreviewWindow first(QStringLiteral("预览"));
        first.setPages(blockPages(2));
        EXPECT_EQ(first.pageView()->zoomMode(), PreviewPageView::ZoomMode::PageWidth);
        first.controls()->action("zoomIn")->trigger();  // from page width to the next step
        // Goes by way of 100 % because the step reached from page width depends on the window's
        // size; one step up from here is 125 everywhere.
        first.zoomActualSize();
        first.zoomIn();
        first.controls()->action("continuous")->trigger();
        first.controls()->action("thumbnails")->trigger();
    }
    PreviewWindow next(QStringLiteral("预览"));
    next.setPages(blockPages(2));
    EXPECT_EQ(next.pageView()->zoomMode(), PreviewPageView::ZoomMode::Percent);
    EXPECT_EQ(next.pageView()->zoomPercent(), 125);
    EXPECT_EQ(next.pageView()->pageLayout(), PreviewPageView::Layout::SinglePage);
    EXPECT_FALSE(next.controls()->action("thumbnails")->isChecked());
    // Asked relative to the window because the window itself is not shown; plain isVisible() would
    // be false whatever the setting.
    EXPECT_FALSE(next.thumbnailView()->isVisibleTo(&next));
}

TEST_F(PreviewWindowTest, WithoutWindowsIsAClearErrorBeforeAnythingIsShown) {
    // Makes the program behave as if there were no display. Building the window and giving it
    // pages still has to work; the error belongs to showAndWait.
    overrideWindowsAvailable(0);
    PreviewWindow window(QStringLiteral("维修派工单 12 - 预览"));
    window.setPages(blockPages(1));
    try {
        // Called directly and not through showAndRun, because here it must throw instead of
        // waiting for a close.
        window.showAndWait();
        FAIL() << "showAndWait returned without a display";
    } catch (const Error& e) {
        // The message must name both what was asked for, the print preview, and what is lacking,
        // the display.
        EXPECT_TRUE(e.message().contains(QStringLiteral("打印预览"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("显示"))) << e.what();
    }
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace ostrivan::windows
