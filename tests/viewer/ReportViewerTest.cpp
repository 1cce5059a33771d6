// SPDX-License-Identifier: Apache-2.0
// The viewer control on real windows (offscreen platform) over the dispatch list of the demo
// database: settings, paging, zoom, search, the group tree and drill-down, stop, printing.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QAbstractButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include "../data/DemoDatabase.h"
#include "../dispatchlist/PrintRunSupport.h"
#include "../delivery/CupsTestServer.h"
#include "DispatchListSource.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "app/Application.h"
#include "app/Error.h"
#include "windows/PreviewPageView.h"
#include "runtime/viewer/ReportViewer.h"
#include "runtime/viewer/ViewerPane.h"
#include "windows/PrintDialog.h"
#include "windows/ViewMemory.h"

// Drives a real report viewer on the offscreen platform the way a user and a host program would:
// through its methods, its named toolbar parts and synthetic keys, clicks and wheel turns. The
// fixture gives each test a fresh viewer, and its view() loads a demo order whose pages the tests
// then read back from the main pane. ViewReport returns once the build has ended, so results are
// checked right after it, while a source's onPage callback looks at the viewer in mid-build. Menus
// and dialogs hold the call that opens them, so their handler has to be armed first. The helper
// that starts the code sits beside QString in the global namespace, where argument-dependent
// lookup lets GoogleTest find it and print strings as readable text.
static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace ostrivan::viewer {
namespace {

using Setting = ReportViewer::Setting;

// The dialog or menu the next call opens.
QPointer<QTimer> onNextModal(std::function<void(QWidget*)> step) {
    // The returned QPointer lets a test call off a watch when nothing is meant to open. If the
    // timer has already been destroyed the pointer reads null, and deleting null does nothing.
    return test::onNextModal(nullptr, std::move(step));
}

// Shared set-up for the viewer tests. The viewer is created in SetUp and not as a plain member,
// because a widget needs the application object that ensureApplication provides first. Tests
// either call view() for a finished report or hand the viewer a source of their own when they need
// to act during the build.
class ReportViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come first: constructing any QWidget without a QApplication aborts the process.
        ensureApplication();
        // Each test's viewer opens as the first one of the process would.
        windows::ViewMemory::of("viewer") = {};
        // Written before the viewer is constructed, because this memory is shared by the whole
        // process and would otherwise carry over the zoom an earlier test left behind. Tests that
        // need a particular zoom set it themselves.
        windows::ViewMemory::of("viewer").zoomMode = windows::PreviewPageView::ZoomMode::WholePage;
        viewer_ = std::make_unique<ReportViewer>();
        viewer_->resize(1280, 800);  // every part of the toolbar in view
        viewer_->show();
    }
    // The viewer goes here, ahead of the other members, so the environment variable and the
    // message capture are still in force while it is being destroyed.
    void TearDown() override { viewer_.reset(); }

    // Order 1002 of the demo database: 25 workers on three pages.
    test::DispatchListSource& view(const QString& id = QStringLiteral("1002")) {
        // The local shared_ptr ends at the return, so the reference handed back, like source_, is
        // good only as long as the viewer keeps the source. A test that gives the viewer another
        // source should stop using both.
        auto source = std::make_shared<test::DispatchListSource>(id);
        source_ = source.get();
        viewer_->setReportSource(source);
        viewer_->ViewReport();
        return *source;
    }
    // Looks parts up by object name at any depth below the viewer. The names are a contract with
    // the viewer's code: renaming an object there means changing the strings in these tests too.
    QWidget* part(const char* name) const { return viewer_->findChild<QWidget*>(QLatin1String(name)); }
    QAction* action(const char* name) const { return viewer_->findChild<QAction*>(QLatin1String(name)); }
    QString pageLabel() const { return viewer_->findChild<QLabel*>(QStringLiteral("pageLabel"))->text(); }

    // Declared ahead of the viewer on purpose. Members are destroyed in reverse order, so the
    // setting outlasts everything that reads the demo database through it.
    test::ScopedEnv driveC_{"OSTRIVAN_DRIVE_C", test::demoDriveC().toLocal8Bit()};
    // Collects the messages meant for the user. Tests that expect a quiet run check at their end
    // that the list is empty, which turns an unexpected error message into a failure.
    test::CapturedMessages captured_;
    std::unique_ptr<ReportViewer> viewer_;
    // Does not own the source, and stays null in tests that make their own source instead of
    // calling view().
    test::DispatchListSource* source_ = nullptr;
};

// Works through a table of settings and the parts each one governs, then checks the settings whose
// effect is not a plain show or hide, and lastly writes and reads back every setting by number.
// The last loop also covers settings that have no row in the table.
TEST_F(ReportViewerTest, EachSettingShowsOrHidesItsPart) {
    view();
    // Setting, the parts it governs (widgets or toolbar actions by name).
    const struct {
        Setting setting;
        std::vector<const char*> widgets;
        std::vector<const char*> actions;
    } cases[] = {
        {Setting::DisplayToolbar, {"toolbar"}, {}},
        {Setting::EnableToolbar, {"toolbar"}, {}},
        {Setting::DisplayGroupTree, {"groupTree"}, {}},
        {Setting::EnableGroupTree, {"groupTree"}, {"groupTreeToggle"}},
        {Setting::EnableNavigationControls,
         {"goToPage", "pageLabel"},
         {"firstPage", "previousPage", "nextPage", "lastPage"}},
        {Setting::EnableZoomControl, {"zoom"}, {}},
        {Setting::EnablePrintButton, {}, {"print"}},
        {Setting::EnableStopButton, {}, {"stop", "resume"}},
        {Setting::EnableCloseButton, {}, {"closeTab"}},
        {Setting::EnableProgressControl, {"progress"}, {}},
        {Setting::EnableSearchControl, {"searchText"}, {"findNext"}},
        {Setting::EnableRefreshButton, {}, {"refresh"}},
        {Setting::EnableExportButton, {}, {"export"}},
    };
    for (const auto& c : cases) {
        const char* name = ReportViewer::settingName(c.setting);
        // Off first, then on, so that each row leaves its part shown for the next. The other way
        // round, the first row would leave the toolbar hidden, and the later checks on widgets
        // inside it, such as the zoom box, would fail because a parent is hidden.
        for (bool on : {false, true}) {
            // setProperty returns false when the class declares no such property, even though it
            // then stores the value as a dynamic one. The assertion therefore catches a setting
            // name without a matching declared property, which reading the value back would miss.
            ASSERT_TRUE(viewer_->setProperty(name, on)) << name;
            EXPECT_EQ(viewer_->property(name).toBool(), on);
            QCoreApplication::processEvents();  // the toolbar lays its widgets out later
            for (const char* w : c.widgets)
                EXPECT_EQ(part(w)->isVisibleTo(viewer_.get()), on) << name << " " << w;
            // Actions are not widgets, so they are asked for their own visible flag. For the
            // widgets above, isVisibleTo asks whether they would show if the viewer did, which
            // does not depend on the state of the viewer's window.
            for (const char* a : c.actions) EXPECT_EQ(action(a)->isVisible(), on) << name << " " << a;
        }
    }
    // The toolbar's group tree button shows and hides the tree.
    action("groupTreeToggle")->trigger();
    // The table left the tree shown, so the first trigger has to hide it. Setting and widget are
    // both checked, since the button must change the stored setting and not just the widget.
    EXPECT_FALSE(viewer_->DisplayGroupTree());
    EXPECT_FALSE(part("groupTree")->isVisibleTo(viewer_.get()));
    action("groupTreeToggle")->trigger();
    EXPECT_TRUE(viewer_->DisplayGroupTree());
    EXPECT_TRUE(part("groupTree")->isVisibleTo(viewer_.get()));
    auto* tabs = viewer_->findChild<QTabWidget*>(QStringLiteral("tabs"));
    viewer_->setDisplayTabs(false);
    EXPECT_FALSE(tabs->tabBar()->isVisibleTo(viewer_.get()));
    viewer_->setDisplayTabs(true);
    EXPECT_TRUE(tabs->tabBar()->isVisibleTo(viewer_.get()));
    viewer_->setDisplayBorder(false);
    EXPECT_EQ(viewer_->frameShape(), QFrame::NoFrame);
    viewer_->setDisplayBorder(true);
    EXPECT_EQ(viewer_->frameShape(), QFrame::Box);
    viewer_->setDisplayBackgroundEdge(false);
    EXPECT_EQ(viewer_->mainPane()->pageView()->deskMargin(), 0);
    viewer_->setDisplayBackgroundEdge(true);
    EXPECT_GT(viewer_->mainPane()->pageView()->deskMargin(), 0);
    // Every setting is a property of its own name that reads back what was written.
    for (int i = 0; i < ReportViewer::kSettingCount; ++i) {
        // Casting the index to Setting relies on the enumerators running from 0 to kSettingCount -
        // 1 without gaps.
        const char* name = ReportViewer::settingName(Setting(i));
        for (bool on : {false, true}) {
            ASSERT_TRUE(viewer_->setProperty(name, on)) << name;
            EXPECT_EQ(viewer_->setting(Setting(i)), on) << name;
        }
    }
}

TEST_F(ReportViewerTest, PopUpMenuHoldsTheShownCommandsOnlyWhenOn) {
    view();
    auto rightClick = [&] {
        QWidget* viewport = viewer_->mainPane()->pageView()->viewport();
        // The event goes straight to the viewport, where a real right click on a page would
        // arrive, and sendEvent delivers it before returning.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50),
                                viewport->mapToGlobal(QPoint(50, 50)));
        QApplication::sendEvent(viewport, &event);
    };
    QStringList texts;
    // Armed before the click, because the menu runs its own event loop inside sendEvent and the
    // step can only run from there. Closing the menu lets rightClick return, and by then texts is
    // filled.
    onNextModal([&](QWidget* w) {
        for (QAction* a : w->actions()) texts << a->text();
        w->close();
    });
    rightClick();
    EXPECT_TRUE(texts.contains(QStringLiteral("打印"))) << texts.join(u',').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("下一页")));
    EXPECT_TRUE(texts.contains(QStringLiteral("缩放")));
    EXPECT_TRUE(texts.contains(QStringLiteral("刷新")));

    // A command whose button is hidden is not in the menu either.
    viewer_->setEnablePrintButton(false);
    viewer_->setEnableRefreshButton(false);
    // Without this the entries of the first menu would still be in the list, and the two checks
    // for missing commands would fail on old data.
    texts.clear();
    onNextModal([&](QWidget* w) {
        for (QAction* a : w->actions()) texts << a->text();
        w->close();
    });
    rightClick();
    EXPECT_FALSE(texts.contains(QStringLiteral("打印")));
    EXPECT_FALSE(texts.contains(QStringLiteral("刷新")));
    EXPECT_TRUE(texts.contains(QStringLiteral("下一页")));

    viewer_->setEnablePopupMenu(false);
    bool opened = false;
    QPointer<QTimer> watch = onNextModal([&](QWidget* w) {
        opened = true;
        w->close();
    });
    rightClick();  // a menu would hold the call until the watch closes it
    EXPECT_FALSE(opened);
    // No menu came, so the watch is still waiting. It has to go before the test ends, because its
    // step refers to local variables and would otherwise act on the next window to open.
    delete watch.data();
}

// The moves form one chain: each starts on the page where the one before it ended, so adding or
// reordering a row changes what the following rows should expect. The rows also fix what happens
// past the ends of a three-page report: page 99 becomes 3, page 0 becomes 1, and next or previous
// at an end stays put.
TEST_F(ReportViewerTest, NavigatesAndZooms) {
    view();
    EXPECT_EQ(viewer_->mainPane()->pageCount(), 3);
    EXPECT_EQ(pageLabel(), QStringLiteral("第 1 页 / 共 3 页"));
    const struct {
        std::function<void()> step;
        int expected;
    } moves[] = {
        {[&] { viewer_->nextPage(); }, 2},
        {[&] { viewer_->lastPage(); }, 3},
        {[&] { viewer_->nextPage(); }, 3},
        {[&] { viewer_->previousPage(); }, 2},
        {[&] { viewer_->firstPage(); }, 1},
        {[&] { viewer_->previousPage(); }, 1},
        {[&] { viewer_->goToPage(99); }, 3},
        {[&] { viewer_->goToPage(0); }, 1},
        {[&] { action("nextPage")->trigger(); }, 2},
        {[&] {
             auto* edit = viewer_->findChild<QLineEdit*>(QStringLiteral("goToPage"));
             edit->setText(QStringLiteral("3"));
             // setText does not send returnPressed, so the signal is emitted by hand to stand for
             // the Enter key.
             emit edit->returnPressed();
         },
         3},
    };
    for (const auto& move : moves) {
        move.step();
        EXPECT_EQ(viewer_->mainPane()->currentPage(), move.expected);
    }
    EXPECT_EQ(pageLabel(), QStringLiteral("第 3 页 / 共 3 页"));
    EXPECT_FALSE(action("nextPage")->isEnabled());
    EXPECT_TRUE(action("firstPage")->isEnabled());

    ViewerPane* pane = viewer_->mainPane();
    // Taken once as the yardstick for both fitting modes: the whole page has to lie within this
    // room, and the page width has to come close to its width.
    const QSize room = pane->pageView()->viewport()->size();
    viewer_->zoomWholePage();
    QSize page = pane->pageView()->pageSizePixels();
    EXPECT_LE(page.width(), room.width());
    EXPECT_LE(page.height(), room.height());
    // Being small enough is not sufficient, since a tiny page would pass the two checks above. At
    // least one side has to come within 40 pixels of the room, which shows that the page was
    // scaled up to fit.
    EXPECT_TRUE(page.width() > room.width() - 40 || page.height() > room.height() - 40);
    viewer_->zoomPageWidth();
    EXPECT_NEAR(pane->pageView()->pageSizePixels().width(), room.width(), 40);
    viewer_->zoomPercent(200);
    EXPECT_DOUBLE_EQ(pane->zoom(), 2.0);
    // Page width in pixels is millimetres times zoom times dots per inch, divided by 25.4. At 96
    // dpi, for instance, 210 * 2 * 96 / 25.4 gives about 1587. The tolerance of 1 allows for
    // rounding to whole pixels.
    EXPECT_NEAR(pane->pageView()->pageSizePixels().width(), 210 * 2 * pane->pageView()->screenDpi() / 25.4,
                1);
    viewer_->resize(700, 600);
    EXPECT_DOUBLE_EQ(pane->zoom(), 2.0);  // a percentage stays when the window changes
    viewer_->zoomPercent(800);
    EXPECT_DOUBLE_EQ(pane->zoom(), 4.0) << "no more than the zoom box offers";
    // The zoom box offers the same choices.
    auto* zoom = viewer_->findChild<QComboBox*>(QStringLiteral("zoom"));
    const int fifty = zoom->findText(QStringLiteral("50%"));
    ASSERT_GE(fifty, 0);
    zoom->setCurrentIndex(fifty);
    // Changing the index from code does not send activated, which QComboBox keeps for choices made
    // by the user, so the test emits it as well.
    emit zoom->activated(fifty);
    EXPECT_DOUBLE_EQ(pane->zoom(), 0.5);
}

// Covers a text with a single match, a text found on every page and a text that is nowhere. The
// searches share the viewer's current page as their starting point, which is why the test returns
// to the first page between them.
TEST_F(ReportViewerTest, SearchFindsATextOnALaterPageAndMarksIt) {
    view();
    ViewerPane* pane = viewer_->mainPane();
    // The order's last worker prints on page 3.
    ASSERT_TRUE(viewer_->findNext(QStringLiteral("韩福来")));
    EXPECT_EQ(pane->currentPage(), 3);
    const QRectF box = pane->foundBoxMm();
    ASSERT_FALSE(box.isEmpty());
    bool under = false;
    // The store counts pages from 0, so 2 is the third page. The shared_ptr keeps that page alive
    // while its items are read.
    const std::shared_ptr<const engine::Page> third = pane->pages()->store.page(2);
    for (const engine::Item& item : third->items)
        if (item.text && !item.text->lines.empty() && item.text->lines[0].text == QStringLiteral("韩福来"))
            under = QRectF(item.x / 10.0, item.y / 10.0, item.w / 10.0, item.h / 10.0).intersects(box);
    EXPECT_TRUE(under) << "the mark lies over the worker's name";
    EXPECT_EQ(pane->pageView()->highlight(), box);
    EXPECT_TRUE(pane->pageView()->highlightRect().intersects(pane->pageView()->rect()));
    // Again: the only place, found again from the start.
    viewer_->firstPage();
    ASSERT_TRUE(viewer_->findNext(QStringLiteral("韩福来")));
    EXPECT_EQ(pane->currentPage(), 3);
    // A text on every page moves on page by page.
    viewer_->firstPage();
    std::vector<int> pages;
    // Three pages and four searches: the matches come on pages 1, 2 and 3, and the fourth search
    // wraps round to page 1.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(viewer_->findNext(QStringLiteral("维修派工单")));
        pages.push_back(pane->currentPage());
    }
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 1}));
    EXPECT_FALSE(viewer_->findNext(QStringLiteral("没有这段文字")));
    // A search without a match also has to clear the earlier mark, or the view would go on
    // pointing at a place that does not hold the text.
    EXPECT_TRUE(pane->foundBoxMm().isEmpty());
    EXPECT_TRUE(viewer_->statusText().contains(QStringLiteral("找不到")));
}

TEST_F(ReportViewerTest, GroupTreeShowsGroupsAndDrillsDownIntoATab) {
    view();
    auto* tree = viewer_->findChild<QTreeWidget*>(QStringLiteral("groupTree"));
    // The blocks hold 10, 10 and 5 workers. That is why the third block has five children, and why
    // the order's last worker is its child number 4.
    ASSERT_EQ(tree->topLevelItemCount(), 3);  // 25 workers in blocks of ten
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("第 1 组"));
    EXPECT_EQ(tree->topLevelItem(2)->childCount(), 5);
    QTreeWidgetItem* last = tree->topLevelItem(2)->child(4);
    EXPECT_EQ(last->text(0), QStringLiteral("韩福来"));
    // Emitting the tree's signal stands for a click on the entry, without having to scroll it into
    // view or work out its position.
    emit tree->itemClicked(last, 0);
    EXPECT_EQ(viewer_->mainPane()->currentPage(), 3);
    emit tree->itemClicked(tree->topLevelItem(0), 0);
    EXPECT_EQ(viewer_->mainPane()->currentPage(), 1);

    // Drill-down: the third block alone, in a tab of its own.
    emit tree->itemDoubleClicked(tree->topLevelItem(2), 0);
    ASSERT_EQ(viewer_->tabCount(), 2);
    ViewerPane* tab = viewer_->currentPane();
    ASSERT_NE(tab, viewer_->mainPane());
    auto* tabs = viewer_->findChild<QTabWidget*>(QStringLiteral("tabs"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("第 3 组"));
    // Five workers fit on one page. The filter really applies to the tab, as the searches below
    // confirm: the last worker is found and the first is not.
    EXPECT_EQ(tab->pageCount(), 1);
    EXPECT_TRUE(viewer_->findNext(QStringLiteral("韩福来")));
    EXPECT_FALSE(viewer_->findNext(QStringLiteral("张建国"))) << "the first worker is not in the third block";
    EXPECT_EQ(tree->topLevelItemCount(), 1) << "the tree shows the tab's groups";
    EXPECT_TRUE(action("closeTab")->isEnabled());
    // Printing from the tab prints the whole report, and the dialog says so.
    QString note;
    int offered = 0;
    // Reads the dialog from inside its own event loop and then rejects it, so nothing is printed.
    // The values are copied out because the dialog should not be touched once it has closed.
    onNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<windows::PrintDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        note = dialog->note();
        offered = dialog->lastPage();
        dialog->reject();
    });
    action("print")->trigger();
    EXPECT_EQ(note, QStringLiteral("打印的是整份报表(共 3 页),不只是页签“第 3 组”中的页"));
    EXPECT_EQ(offered, 3);

    // The close button closes the drill-down tab; the main report stays.
    action("closeTab")->trigger();
    EXPECT_EQ(viewer_->tabCount(), 1);
    EXPECT_EQ(viewer_->currentPane(), viewer_->mainPane());
    EXPECT_FALSE(action("closeTab")->isEnabled());
    // With just the main report left, closing the current tab has to do nothing, because the
    // viewer's main pane must stay.
    viewer_->closeCurrentTab();
    EXPECT_EQ(viewer_->tabCount(), 1);

    // No drill-down when it is off; a new view closes the drill-down tabs.
    viewer_->setEnableDrillDown(false);
    emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);
    EXPECT_EQ(viewer_->tabCount(), 1);
    viewer_->setEnableDrillDown(true);
    EXPECT_TRUE(viewer_->drillDown(0));
    EXPECT_EQ(viewer_->tabCount(), 2);
    // Counted after the drill-down, so that the difference is what ViewReport alone adds, whatever
    // the tab itself cost.
    const int before = source_->generations;
    viewer_->ViewReport();
    EXPECT_EQ(source_->generations, before + 1);
    EXPECT_EQ(viewer_->tabCount(), 1);
}

// Stops a build in the middle and then views the same source to its end. The callback runs inside
// ViewReport, so it sees the toolbar as a user would during layout: stop is enabled and print is
// not.
TEST_F(ReportViewerTest, ProgressIsShownAndTheStopButtonEndsTheBuild) {
    auto source = std::make_shared<test::DispatchListSource>(QStringLiteral("1002"));
    QStringList progress;
    int started = 0, seenAt = 0;  // the page being started, and the one as the click was seen
    // Records the page number the viewer reports, so that the simulated click can tell which page
    // was starting when it was handled.
    QObject::connect(viewer_.get(), &ReportViewer::progressed, [&](int, int page) { started = page; });
    source->onPage = [&](int page) {
        progress << viewer_->findChild<QLabel*>(QStringLiteral("progress"))->text();
        EXPECT_TRUE(action("stop")->isEnabled());
        EXPECT_FALSE(action("print")->isEnabled());
        // The user clicks the stop button while page 2 is laid out, which takes longer than the
        // viewer lets pass between looks at its events: the click is seen as page 3 starts.
        if (page == 2) {
            // A zero timer does not fire inside this callback but waits until events are next
            // processed, much like a real click that arrives while the program is busy.
            QTimer::singleShot(0, viewer_.get(), [&] {
                seenAt = started;
                action("stop")->trigger();
            });
            QElapsedTimer laying;
            // Sleeping handles no events, so the click stays queued. Once the interval has passed,
            // the viewer's next look at its events is due as page 3 starts, and the build ends
            // with pages 1 and 2.
            laying.start();
            while (laying.elapsed() <= ReportViewer::EventIntervalMs) QThread::msleep(1);
        }
    };
    viewer_->setReportSource(source);
    viewer_->ViewReport();
    EXPECT_TRUE(progress.contains(QStringLiteral("正在排版:第 1 页(已读 29 行)")))
        << progress.join(u'|').toStdString();
    EXPECT_EQ(seenAt, 3);
    EXPECT_EQ(viewer_->mainPane()->pageCount(), 2) << "the pages laid out until the click was seen";
    EXPECT_EQ(viewer_->statusText(), QStringLiteral("已停止:已排 2 页(按“继续”排完)"));
    EXPECT_FALSE(action("stop")->isEnabled());
    EXPECT_FALSE(viewer_->isBuilding());

    // Removed so that the second view runs to its end; left in place, it would stop the build at
    // the same point again.
    source->onPage = {};
    viewer_->ViewReport();
    EXPECT_EQ(viewer_->mainPane()->pageCount(), 3);
    EXPECT_EQ(viewer_->statusText(), QStringLiteral("共 3 页"));
}

// After a stop the view holds the pages laid out so far: 继续 lays the report out whole, back on the
// page read, and 全部 in the print dialog prints every page of the report, not those laid out.
TEST_F(ReportViewerTest, AfterAStopResumeLaysTheRestOutAndAllPagesPrintsTheWholeReport) {
    test::CupsTestServer cups;
    if (!cups.running()) GTEST_SKIP() << "the private CUPS server is not running";
    // The server, printer and queue lock are set up before anything is printed. The queue's output
    // is a single file, so an earlier result is deleted and the file is read after the job has
    // completed.
    test::CupsTestServer::useServer(cups.server);
    test::ScopedEnv printer("OSTRIVAN_PRINTER", cups.otherQueue.toLocal8Bit());
    test::QueueLock lock(cups.lock);
    QFile::remove(cups.otherOutput);
    auto source = std::make_shared<test::DispatchListSource>(QStringLiteral("1002"));
    QToolBar* toolbar = viewer_->findChild<QToolBar*>(QStringLiteral("toolbar"));
    // The user clicks 停止 on the toolbar while page 2 is laid out: page 3 is not.
    source->onPage = [&](int page) {
        // Unlike a queued click, this one is delivered at once, within the callback. The viewer's
        // own callback for page 2 has already run, so page 2 is still finished and the build ends
        // before page 3.
        if (page == 2) QTest::mouseClick(toolbar->widgetForAction(action("stop")), Qt::LeftButton);
    };
    viewer_->setReportSource(source);
    viewer_->ViewReport();
    ASSERT_EQ(viewer_->mainPane()->pageCount(), 2);
    EXPECT_TRUE(action("resume")->isEnabled());
    EXPECT_TRUE(toolbar->widgetForAction(action("resume"))->isVisible());
    // Cleared before printing and resuming, as the callback would click stop again each time a
    // page 2 was laid out.
    source->onPage = {};

    // Moves off page 1, so that the check after resuming can tell a return to the page being read
    // from a plain restart at the beginning.
    viewer_->goToPage(2);
    QString note, allText;
    onNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<windows::PrintDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        note = dialog->note();
        // Without a name, findChild returns the first radio button it meets, so this relies on the
        // choice for all pages coming first in the dialog.
        allText = dialog->findChild<QRadioButton*>()->text();
        dialog->accept();  // 全部
    });
    action("print")->trigger();
    EXPECT_TRUE(note.contains(QStringLiteral("停止"))) << note.toStdString();
    EXPECT_TRUE(allText.contains(QStringLiteral("整份报表"))) << allText.toStdString();
    ASSERT_EQ(source->printed.size(), 1u);
    EXPECT_EQ(source->printed[0].first, 1);
    EXPECT_EQ(source->printed[0].last, 3) << "every page of the report, not the 2 laid out";
    ASSERT_EQ(test::CupsTestServer::waitForJob(cups.otherQueue, source->printed[0].jobId), IPP_JSTATE_COMPLETED);
    EXPECT_EQ(test::pdfInfo(cups.otherOutput, QStringLiteral("Pages")), QStringLiteral("3"));

    // Resuming comes after printing because the note about the stop and the wording for the whole
    // report depend on the view still being incomplete.
    QTest::mouseClick(toolbar->widgetForAction(action("resume")), Qt::LeftButton);
    EXPECT_EQ(viewer_->mainPane()->pageCount(), 3);
    EXPECT_EQ(viewer_->mainPane()->currentPage(), 2) << "back on the page read";
    EXPECT_EQ(viewer_->statusText(), QStringLiteral("共 3 页"));
    EXPECT_FALSE(action("resume")->isEnabled());
    EXPECT_TRUE(captured_.messages.empty());
}

// The zoom box takes the number typed (15 is 15 %, not the choice 150 % it begins), reads out the
// zoom the view gives (10 % for 9), and a page typed but not entered gives way to a thumbnail click.
TEST_F(ReportViewerTest, ThePageAndZoomBoxesReadOutWhatTheViewShows) {
    view();
    // Typing and focus changes need an active window, so the test goes no further without one.
    ASSERT_TRUE(test::showActive(*viewer_));
    ViewerPane* pane = viewer_->mainPane();
    auto* pageBox = viewer_->findChild<QLineEdit*>(QStringLiteral("goToPage"));
    QLineEdit* zoomBox = viewer_->findChild<QComboBox*>(QStringLiteral("zoom"))->lineEdit();
    auto typeInto = [](QLineEdit* box, const QString& text, bool enter) {
        // Taking the focus and selecting everything makes the typed text replace the old. With
        // enter false the text stays in the box unconfirmed, which is the state the thumbnail case
        // needs.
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
        {"a page typed, then a thumbnail clicked", 100,
         [&] {
             // Page 2 is typed but not entered, and the click then falls on index 2 of the strip,
             // which is the third page. The result has to be page 3, with the box reading 3 and
             // not the leftover 2.
             typeInto(pageBox, QStringLiteral("2"), false);
             windows::PreviewPageView* strip = viewer_->thumbnailView();
             QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->pageRect(2).center());
         },
         3, 100, QStringLiteral("100%")},
    };
    for (const auto& c : cases) {
        // Puts each case at its own starting zoom and on page 1. In the case of 9 typed at 10 %,
        // the zoom ends where it began, so the box has to be rewritten even though the zoom itself
        // did not change.
        viewer_->zoomPercent(c.fromPercent);
        viewer_->goToPage(1);
        pane->pageView()->setFocus();
        c.act();
        EXPECT_EQ(pane->currentPage(), c.page) << c.what;
        // Rounds before converting, because a zoom held as a double can fall just short of a whole
        // percentage: 0.29 * 100 comes to 28.999..., which a bare conversion would cut to 28.
        EXPECT_EQ(int(std::lround(pane->zoom() * 100)), c.percent) << c.what;
        EXPECT_EQ(zoomBox->text(), c.zoomText) << c.what;
        EXPECT_EQ(pageBox->text(), QString::number(c.page)) << c.what;
    }
}

// Starts from a finished three-page report, so the failing view has to take the old pages away as
// well as report the error. Leaving them up would present outdated pages as the result of the new
// request.
TEST_F(ReportViewerTest, AViewThatFailsSaysWhyAndRaisesTheError) {
    test::DispatchListSource& source = view();
    source.failWith = QStringLiteral("无法连接数据库 maint");
    try {
        // A try block is used in place of EXPECT_THROW because the text of the error matters: it
        // has to reach the caller unchanged and also appear in the pane.
        viewer_->ViewReport();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("无法连接数据库 maint"));
    }
    EXPECT_EQ(viewer_->mainPane()->pageCount(), 0);
    EXPECT_TRUE(viewer_->mainPane()->message().contains(QStringLiteral("无法连接数据库 maint")));
    EXPECT_FALSE(action("print")->isEnabled());
    // Without a report there is nothing to view.
    viewer_->setReportSource(std::shared_ptr<ViewerSource>());
    // The viewer has let go of its source by now, so the reference above may no longer be valid
    // and is not used again.
    EXPECT_THROW(viewer_->ViewReport(), Error);
}

// The keys and the mouse on the shown viewer: each case one user action from a known page and zoom.
TEST_F(ReportViewerTest, KeysAndMouseWorkAsInDesktopViewers) {
    // Each row is one user action with the page, and where it matters the zoom, that should
    // follow. Rows reset page, zoom and focus but not the search text, so the search rows depend
    // on their order.
    view();
    ASSERT_TRUE(test::showActive(*viewer_));
    ViewerPane* pane = viewer_->mainPane();
    windows::PreviewPageView* pages = pane->pageView();
    auto* search = viewer_->findChild<QLineEdit*>(QStringLiteral("searchText"));
    auto* pageBox = viewer_->findChild<QLineEdit*>(QStringLiteral("goToPage"));
    auto* zoomBox = viewer_->findChild<QComboBox*>(QStringLiteral("zoom"));
    auto typeInto = [](QLineEdit* box, const QString& text) {
        box->setFocus();
        box->selectAll();
        test::type(box, text, true);
    };
    const struct {
        const char* what;
        int fromPage;
        std::function<void()> act;
        int page;
        int percent;  // 0: not looked at
    } cases[] = {
        {"End", 1, [&] { test::press(pages, Qt::Key_End); }, 3, 0},
        {"Home", 3, [&] { test::press(pages, Qt::Key_Home); }, 1, 0},
        {"PageDown", 1, [&] { test::press(pages, Qt::Key_PageDown); }, 2, 0},
        {"PageUp", 2, [&] { test::press(pages, Qt::Key_PageUp); }, 1, 0},
        {"Ctrl+End", 1, [&] { test::press(pages, Qt::CTRL | Qt::Key_End); }, 3, 0},
        {"Ctrl+Plus", 1, [&] { test::press(pages, QKeySequence::ZoomIn); }, 1, 125},
        {"Ctrl+Minus", 1, [&] { test::press(pages, QKeySequence::ZoomOut); }, 1, 75},
        {"Ctrl+0", 1, [&] { viewer_->zoomWholePage(), test::press(pages, Qt::CTRL | Qt::Key_0); }, 1, 100},
        {"Ctrl+wheel", 1, [&] { test::wheel(pages->viewport(), 2, Qt::ControlModifier); }, 1, 150},
        {"zoom box: 120 typed", 1, [&] { typeInto(zoomBox->lineEdit(), QStringLiteral("120")); }, 1, 120},
        {"zoom box: 页宽 chosen", 1, [&] { zoomBox->setCurrentIndex(1), emit zoomBox->activated(1); }, 1, 0},
        {"page box: 999", 1, [&] { typeInto(pageBox, QStringLiteral("999")); }, 3, 0},
        {"page box: 0", 2, [&] { typeInto(pageBox, QStringLiteral("0")); }, 1, 0},
        {"Ctrl+F, a name, Enter", 1,
         [&] {
             // The text entered in this row stays in the search box. The F3, Enter and Shift+F3
             // rows after it search for the same text, which is on every page, so each of them
             // moves by exactly one page.
             test::press(pages, QKeySequence::Find);
             ASSERT_TRUE(search->hasFocus()) << "Ctrl+F puts the cursor in the search box";
             test::type(search, QStringLiteral("维修派工单"), true);
         },
         1, 0},
        {"F3", 1, [&] { test::press(pages, Qt::Key_F3); }, 2, 0},
        {"Enter again", 2, [&] { test::type(search, QString(), true); }, 3, 0},
        {"Shift+F3", 3, [&] { test::press(pages, Qt::SHIFT | Qt::Key_F3); }, 2, 0},
        {"thumbnail clicked", 1,
         [&] {
             windows::PreviewPageView* strip = viewer_->thumbnailView();
             ASSERT_TRUE(strip->isVisible());
             QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->pageRect(2).center());
         },
         3, 0},
        {"wheel at page width", 1,
         [&] {
             // At page width the wheel has to scroll from page to page. Thirty notches down are
             // more than enough to reach the end, so the row checks that scrolling alone updates
             // the current page.
             viewer_->zoomPageWidth();
             test::wheel(pages->viewport(), -30);
         },
         3, 0},
    };
    for (const auto& c : cases) {
        // The common starting zoom is what makes the expected values readable: one step up from
        // 100 is 125, one step down is 75, and two notches of the wheel with Ctrl pass 125 and end
        // at 150.
        viewer_->zoomPercent(100);
        viewer_->goToPage(c.fromPage);
        // Keys go to the widget with the focus, so it is given back to the pages in case the
        // previous row left it in one of the boxes.
        pages->setFocus();
        c.act();
        EXPECT_EQ(pane->currentPage(), c.page) << c.what;
        if (c.percent) {
            EXPECT_EQ(int(std::lround(pane->zoom() * 100)), c.percent) << c.what;
        }
        // Checked for every row, since the box has to follow the page however it was changed: by
        // key, wheel, search or thumbnail.
        EXPECT_EQ(pageBox->text(), QString::number(pane->currentPage())) << c.what << ": the page box shows the page";
    }
    EXPECT_EQ(pageLabel(), QStringLiteral("第 3 页 / 共 3 页"));
    // Without the navigation buttons the pages still answer the keys, as they do the wheel.
    viewer_->setEnableNavigationControls(false);
    EXPECT_FALSE(action("nextPage")->isVisible());
    viewer_->goToPage(1);
    test::press(pages, Qt::Key_PageDown);
    EXPECT_EQ(pane->currentPage(), 2);
    test::press(pages, Qt::CTRL | Qt::Key_End);
    EXPECT_EQ(pane->currentPage(), 3);
}

// Status text, progress label and page label are single parts shared by all the tabs, so they have
// to be refreshed when the shown tab changes or closes, not just when a build ends.
TEST_F(ReportViewerTest, TheStatusAndThePageBoxFollowTheTabShown) {
    view();
    ASSERT_TRUE(test::showActive(*viewer_));
    ASSERT_TRUE(viewer_->drillDown(0));
    // Read while the drill-down tab is in front, since the status text belongs to the tab shown.
    const QString tabStatus = viewer_->statusText();
    EXPECT_EQ(tabStatus, QStringLiteral("共 %1 页").arg(viewer_->currentPane()->pageCount()));
    auto* tabs = viewer_->findChild<QTabWidget*>(QStringLiteral("tabs"));
    auto* progress = viewer_->findChild<QLabel*>(QStringLiteral("progress"));
    tabs->setCurrentIndex(0);
    EXPECT_EQ(viewer_->statusText(), QStringLiteral("共 3 页")) << "the main report's, not the tab's";
    EXPECT_EQ(progress->text(), QStringLiteral("共 3 页"));
    EXPECT_EQ(pageLabel(), QStringLiteral("第 1 页 / 共 3 页"));
    // Brings the drill-down tab back to the front, because the close command acts on the tab shown
    // and the main report cannot be closed.
    tabs->setCurrentIndex(1);
    action("closeTab")->trigger();
    EXPECT_EQ(progress->text(), QStringLiteral("共 3 页")) << "after 关闭";
    // The toolbar keeps its buttons where they are while the page numbers grow.
    QToolBar* toolbar = viewer_->findChild<QToolBar*>(QStringLiteral("toolbar"));
    // Remembers where a button after the page label stands. The label is then given far longer
    // numbers than this report has, to show that room for them is already reserved.
    const int nextAt = toolbar->widgetForAction(action("nextPage"))->x();
    auto* label = viewer_->findChild<QLabel*>(QStringLiteral("pageLabel"));
    label->setText(QStringLiteral("第 33336 页 / 共 33336 页"));
    // The toolbar places its widgets when events are processed. Comparing before that would read
    // the old position and pass even if the button were about to move.
    QCoreApplication::processEvents();
    EXPECT_EQ(toolbar->widgetForAction(action("nextPage"))->x(), nextAt);
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
}

TEST_F(ReportViewerTest, PagesShowWhileTheRestAreLaidOut) {
    auto source = std::make_shared<test::DispatchListSource>(QStringLiteral("1002"));
    std::vector<int> shownWhileLaidOut;  // pages the view showed as page N started
    // Runs as a page starts, so the number of pages shown is that of the pages already finished: 0
    // when page 1 starts and 1 when page 2 starts.
    source->onPage = [&](int page) {
        shownWhileLaidOut.push_back(viewer_->mainPane()->pageCount());
        if (page == 2) {
            EXPECT_EQ(viewer_->mainPane()->pageView()->pageCount(), 1) << "page 2 is being laid out";
            EXPECT_EQ(pageLabel(), QStringLiteral("第 1 页 / 共 1 页"));
            const QImage shown = viewer_->mainPane()->pageView()->viewport()->grab().toImage();
            const QRect first = viewer_->mainPane()->pageView()->pageRect(0);
            ASSERT_FALSE(first.isEmpty());
            int dark = 0;
            // Looks at every second pixel in both directions, about a quarter of the page, and
            // counts the dark ones. An empty white page would give none, so more than 100 means
            // that text was really painted.
            for (int y = first.top(); y < first.bottom(); y += 2)
                for (int x = first.left(); x < first.right(); x += 2) dark += qGray(shown.pixel(x, y)) < 128;
            EXPECT_GT(dark, 100) << "page 1's text shows";
        }
    };
    viewer_->setReportSource(source);
    viewer_->ViewReport();
    // Asserted before the entries are read by index, as a shorter list would make those reads
    // invalid.
    ASSERT_EQ(shownWhileLaidOut.size(), 3u);
    EXPECT_EQ(shownWhileLaidOut[0], 0);
    EXPECT_EQ(shownWhileLaidOut[1], 1) << "page 1 shows as soon as it is finished";
    // Only a lower bound: page 2 may or may not have been handed to the view by the time page 3
    // starts.
    EXPECT_GE(shownWhileLaidOut[2], 1);
    EXPECT_EQ(viewer_->mainPane()->pageCount(), 3);
    EXPECT_EQ(viewer_->thumbnailView()->pageCount(), 3);
}

TEST_F(ReportViewerTest, ExportWritesTheViewShownAsAPdfFile) {
    view();
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("派工单.pdf"));
    // Through the button, the file chosen where the viewer asks for it.
    QStringList proposed;
    // The hook takes the place of the save dialog, and an empty string means that the user
    // cancelled. The path is recorded before the size is looked at, so the first call sees 1 and
    // cancels, and the second returns the file.
    viewer_->chooseExportFile = [&](const QString& path) {
        proposed << path;
        return proposed.size() == 1 ? QString() : whole;  // cancelled the first time
    };
    // A dialog coming up instead would wait for a user: it fails the test and is closed.
    QPointer<QTimer> noDialog = onNextModal([](QWidget* w) {
        ADD_FAILURE() << "the export opened " << w->metaObject()->className();
        w->close();
    });
    action("export")->trigger();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList()) << "a cancelled export writes nothing";
    action("export")->trigger();
    // The watch has done its work once both exports are over, and is removed so that it does not
    // react to a later window.
    delete noDialog.data();
    // This path is just the viewer's proposal. The hook returns a file in the temporary folder, so
    // nothing is written to the home folder.
    const QString offered = QDir::home().filePath(QStringLiteral("维修派工单 1002.pdf"));
    EXPECT_EQ(proposed, (QStringList{offered, offered})) << "the report's title in the home folder";
    ASSERT_TRUE(QFileInfo::exists(whole))
        << (captured_.messages.empty() ? std::string() : captured_.messages[0].first.toStdString());
    EXPECT_EQ(test::pdfInfo(whole, QStringLiteral("Pages")), QStringLiteral("3"));
    const std::vector<test::PdfPage> pages = test::readPdfPages(whole);
    ASSERT_EQ(pages.size(), 3u);
    // Reads text from the upper part of the page, in millimetres, which checks that the worker is
    // in the right place as well as in the file.
    EXPECT_TRUE(pages[0].textIn(QRectF(0, 0, 210, 160)).contains(QStringLiteral("张建国")));
    EXPECT_TRUE(pages[2].textIn(QRectF(0, 0, 210, 160)).contains(QStringLiteral("韩福来")))
        << "the order's last worker on the last page";
    // A drill-down tab exports its own pages.
    ASSERT_TRUE(viewer_->drillDown(0));
    const int tabPages = viewer_->currentPane()->pageCount();
    // The tab must be shorter than the full report, or the page count below could not tell an
    // export of the tab from one of everything.
    ASSERT_LT(tabPages, 3);
    const QString block = dir.filePath(QStringLiteral("block.pdf"));
    viewer_->exportTo(block);
    EXPECT_EQ(test::pdfInfo(block, QStringLiteral("Pages")), QString::number(tabPages));
    // A folder that is not there: a clear error, no file.
    try {
        viewer_->exportTo(dir.filePath(QStringLiteral("missing/x.pdf")));
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("不存在"))) << e.what();
    }
    EXPECT_TRUE(captured_.messages.empty());
}

// Save as (the pop-up menu's entry, Ctrl+S), whatever the export button's setting: the view shown
// as a PDF, XLSX or CSV file, one already there replaced only when the user says so.
TEST_F(ReportViewerTest, SaveAsWritesPdfXlsxAndCsvAndAsksBeforeReplacing) {
    // Switched off for the whole test, to show that saving does not depend on the export button.
    viewer_->setEnableExportButton(false);
    view();
    QTemporaryDir dir;
    QString next;
    // Captures next by reference, so each trigger gets the path assigned just before it.
    viewer_->chooseExportFile = [&](const QString&) { return next; };
    QAction* save = action("saveAs");
    ASSERT_TRUE(save);
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(save->shortcut(), QKeySequence(QKeySequence::Save));
    // The same command runs three times with nothing but the file name changing, so the suffix is
    // what selects the format. The checks below look inside each file, since its existence alone
    // would not show that.
    for (const char* name : {"a.pdf", "a.xlsx", "a.csv"}) {
        next = dir.filePath(QString::fromUtf8(name));
        save->trigger();
        EXPECT_TRUE(QFileInfo::exists(next)) << name;
    }
    EXPECT_EQ(test::pdfInfo(dir.filePath(QStringLiteral("a.pdf")), QStringLiteral("Pages")), QStringLiteral("3"));
    QFile sheet(dir.filePath(QStringLiteral("a.xlsx")));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    EXPECT_TRUE(sheet.read(2) == "PK") << "an XLSX is a zip archive";
    const QByteArray csv = test::readFile(dir.filePath(QStringLiteral("a.csv")));
    // The three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding; without it Chinese text may open garbled.
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(QString::fromUtf8(csv).contains(QStringLiteral("韩福来"))) << "the last page's worker";
    // Replacing: asked, and "取消" keeps the file as it was.
    const QString existing = dir.filePath(QStringLiteral("a.csv"));
    test::writeFile(existing, "old");
    next = existing;
    bool asked = false;
    // The hook hands over the path without asking anything, so the question about replacing has to
    // come from the viewer itself.
    onNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr) << w->metaObject()->className();
        asked = true;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("取消")) b->click();
    });
    save->trigger();
    EXPECT_TRUE(asked);
    // Comparing the content shows that the file was not emptied or rewritten before the answer was
    // known.
    EXPECT_EQ(test::readFile(existing), QByteArray("old"));
    // In the pop-up menu, after the export entry's place.
    QStringList entries;
    onNextModal([&](QWidget* w) {
        auto* menu = qobject_cast<QMenu*>(w);
        ASSERT_NE(menu, nullptr);
        // Collects object names instead of the visible texts, so the check does not depend on the
        // wording of the entries.
        for (QAction* a : menu->actions()) entries << a->objectName();
        menu->close();
    });
    QWidget* viewport = viewer_->mainPane()->pageView()->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(50, 50), viewport->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(viewport, &event);
    EXPECT_TRUE(entries.contains(QStringLiteral("saveAs"))) << entries.join(u' ').toStdString();
    EXPECT_FALSE(entries.contains(QStringLiteral("export"))) << "the export button's setting is off";
    EXPECT_TRUE(captured_.messages.empty());
}

// Unless the host says otherwise, the export button asks with Qt's own save dialog for PDF files;
// cancelled, it writes nothing and says nothing.
TEST_F(ReportViewerTest, ExportButtonAsksWithTheSaveDialog) {
    view();
    bool asked = false;
    // No hook is set here, so the viewer opens its own dialog. The step inspects it while it is
    // open and then rejects it, which lets the trigger return.
    onNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
        asked = true;
        EXPECT_EQ(dialog->objectName(), QStringLiteral("exportDialog"));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("导出为 PDF 文件"));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("PDF 文件 (*.pdf)")});
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("pdf"));
        // A native dialog would belong to the desktop and not be a Qt widget tree that the test
        // can examine.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->directory().absolutePath(), QDir::home().absolutePath());
        dialog->reject();
    });
    action("export")->trigger();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(captured_.messages.empty());
}

TEST_F(ReportViewerTest, PrintButtonSendsTheChosenPagesToTheQueue) {
    test::CupsTestServer cups;
    if (!cups.running()) GTEST_SKIP() << "the private CUPS server is not running";
    test::CupsTestServer::useServer(cups.server);
    test::ScopedEnv printer("OSTRIVAN_PRINTER", cups.otherQueue.toLocal8Bit());
    test::QueueLock lock(cups.lock);
    QFile::remove(cups.otherOutput);  // the page count below is this job's, not an earlier one's
    // Loaded once the printer setting and the lock are in place. The same source then records
    // every print call, so the list should be empty after the cancelled dialog and hold one entry
    // after the accepted one.
    test::DispatchListSource& source = view();
    // Cancelled: nothing printed. From the main report the dialog needs no note.
    QString note = QStringLiteral("?");
    // The note starts as a question mark, so finding it empty afterwards proves that the step ran
    // and read an empty note from the dialog.
    onNextModal([&](QWidget* w) {
        note = qobject_cast<windows::PrintDialog*>(w)->note();
        static_cast<QDialog*>(w)->reject();
    });
    action("print")->trigger();
    EXPECT_TRUE(source.printed.empty());
    EXPECT_TRUE(note.isEmpty());
    // Pages 2 to 3.
    onNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<windows::PrintDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->setRange(2, 3);
        dialog->accept();
    });
    action("print")->trigger();
    ASSERT_EQ(source.printed.size(), 1u);
    EXPECT_EQ(source.printed[0].first, 2);
    EXPECT_EQ(source.printed[0].last, 3);
    EXPECT_EQ(source.printed[0].copies, 1);
    // CUPS numbers its jobs from 1 and uses 0 for a failed request, so there is no point in
    // waiting unless the number is positive.
    ASSERT_GT(source.printed[0].jobId, 0);
    ASSERT_EQ(test::CupsTestServer::waitForJob(cups.otherQueue, source.printed[0].jobId), IPP_JSTATE_COMPLETED);
    // Two pages out of three: the printed file has to hold the chosen range, not the whole report.
    EXPECT_EQ(test::pdfInfo(cups.otherOutput, QStringLiteral("Pages")), QStringLiteral("2"));
}

}  // namespace
}  // namespace ostrivan::viewer
