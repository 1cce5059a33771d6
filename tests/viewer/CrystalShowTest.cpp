// SPDX-License-Identifier: Apache-2.0
// The template route's preview window Tfrmcryshow on real report objects of the runtime over the
// demo database (offscreen platform): its handlers, its settings, its references, printing.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QRadioButton>
#include <QToolBar>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <thread>

#include "../dispatchlist/PrintRunSupport.h"
#include "../delivery/CupsTestServer.h"
#include "../runtime/TemplateDatabase.h"
#include "ReportTables.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "app/Application.h"
#include "app/Error.h"
#include "windows/PreviewPageView.h"
#include "runtime/Application.h"
#include "runtime/CallLog.h"
#include "runtime/ConnectionProperties.h"
#include "runtime/Database.h"
#include "runtime/DatabaseTable.h"
#include "runtime/DatabaseTables.h"
#include "runtime/ParameterFieldDefinition.h"
#include "runtime/ParameterFieldDefinitions.h"
#include "runtime/Report.h"
#include "runtime/viewer/ReportViewer.h"
#include "runtime/viewer/ViewerPane.h"
#include "windows/PrintDialog.h"
#include "windows/ViewMemory.h"
#include "template/crystalshow.h"
#include "template/kccrpinvoice.h"

namespace ostrivan::templ {
namespace {

using runtime::Ref;
using runtime::Variant;

// The workers of an order, seven to a page (order 1002: 25 workers, four pages).
QByteArray workersTemplate() {
    // Heights are in tenths of a millimetre. On the 150 mm printable height the 10 mm header
    // leaves 140 mm, room for seven rows of 20 mm, so 25 workers fill pages of 7, 7, 7 and 4.
    // Changing either height changes the page counts the tests below expect.
    return test::templateJson(
        R"({"name": "MaintainId", "kind": "number"})",
        R"({"name": "prjrepairman", "where": [{"field": "maintain_id", "parameter": "MaintainId"}]})",
        QStringLiteral("prjrepairman"),
        R"({"name": "Head", "kind": "pageHeader", "height": 100, "controls": [
              {"name": "Title", "kind": "TQRLabel", "x": 20, "y": 20, "w": 600, "h": 53, "caption": "维修派工单"}]},
           {"name": "Row", "kind": "detail", "height": 200, "controls": [
              {"name": "Who", "kind": "TQRDBText", "field": "worker_nm", "x": 20, "y": 10, "w": 400, "h": 45}]})");
}

// The same workers grouped by their team (a group header per team), a row height that puts the
// four teams of order 1002 on two pages.
QByteArray teamsTemplate() {
    // The rows have to be ordered by team first, so that all rows of a team lie together under one
    // header. Four headers of 8 mm and 25 rows of 6 mm make 182 mm, more than one page of 150 mm
    // and less than two.
    return test::templateJson(
        R"({"name": "MaintainId", "kind": "number"})",
        R"({"name": "prjrepairman", "where": [{"field": "maintain_id", "parameter": "MaintainId"}],
            "orderBy": ["team", "worker_nm"]})",
        QStringLiteral("prjrepairman"),
        R"({"name": "Team", "kind": "groupHeader", "groupBy": "team", "height": 80, "controls": [
              {"name": "TeamCode", "kind": "TQRDBText", "field": "team", "x": 20, "y": 10, "w": 400, "h": 45}]},
           {"name": "Row", "kind": "detail", "height": 60, "controls": [
              {"name": "Who", "kind": "TQRDBText", "field": "worker_nm", "x": 200, "y": 10, "w": 400, "h": 45}]})");
}

using test::onNextModal;

class CrystalShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // Each test's window opens as the first one of the process would.
        windows::ViewMemory::of("crystalshow") = {};
        ASSERT_TRUE(database_.ready()) << database_.failure().toStdString();
        path_ = dir_.filePath(QStringLiteral("prjsend.rpt"));
        test::writeFile(path_, workersTemplate());
        report_ = openReport(QStringLiteral("1002"));
    }
    void TearDown() override {
        overrideWindowsAvailable(-1);
        if (!installed_.isEmpty()) QFile::remove(templatePath(installed_));
    }

    // The workers' template as report/<this test's name>.rpt beside the test program, where the
    // run looks for it (CTest runs the tests side by side, each in a process of its own); removed
    // again when the test ends. Returns the report name.
    QString installOwnTemplate() {
        installed_ = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        test::writeFile(templatePath(installed_), workersTemplate());
        return installed_;
    }

    // The report as the template run prepares it: tables at the data link, parameter 1 set.
    Ref<runtime::Report> openReport(const QString& id) {
        // While app_ holds the application, further calls get the same running object, so several
        // reports of one test share it.
        app_ = runtime::Application::runningOrNew();
        Ref<runtime::Report> report;
        const runtime::Status opened = app_->OpenReport(path_, &report);
        EXPECT_TRUE(opened.succeeded()) << opened.description().toStdString();
        // An ASSERT cannot be used in a function that returns a value, so a failed opening is
        // recorded above and passed on as a null reference.
        if (!report) return report;
        EXPECT_TRUE(test::pointTablesAt(*report, database_.dataLinkFile()));
        // The parameter is numeric, so the id is converted first; toInt gives 0 for text that is
        // no number.
        EXPECT_TRUE(test::setParameterField(*report, 1, Variant(id.toInt()), runtime::Report::NumberValue));
        return report;
    }

    // Shows `window` modally; `steps` run once its first view is built. A window left open is
    // closed after a while so that a fault fails the test instead of hanging it.
    void showAndRun(Tfrmcryshow& window, const std::function<void()>& steps) {
        // viewFinished comes again after each rebuilt view, for example after the printer set-up,
        // but the steps must run only once. The flag is shared and held by the lambda, because the
        // connection lasts as long as the window and not just for this call.
        auto once = std::make_shared<bool>(false);
        QObject::connect(window.crv, &viewer::ReportViewer::viewFinished, &window, [&, once] {
            if (*once) return;
            *once = true;
            // Queued instead of called directly, so that the handler which started the view can
            // finish first. The steps then run from the modal event loop, where they can click
            // buttons, open dialogs and close the window.
            QTimer::singleShot(0, &window, steps);
        });
        // ShowModal returns only when the window closes, so every set of steps has to end with
        // close(). An ASSERT that fails inside the steps leaves only the lambda; the guard then
        // closes the window and this check fails too.
        EXPECT_FALSE(test::waitGuarded(window, [&] { window.ShowModal(); }))
            << "the modal show did not return when the window closed";
        EXPECT_FALSE(window.isVisible());
    }

    // What the window did to its viewer, in the call log beside the runtime's own calls.
    void recordViewer(Tfrmcryshow& window) {
        // Call this after any change to the viewer that should stay out of the log, because only
        // signals sent from here on are recorded. The lambdas capture nothing and go with the
        // viewer.
        QObject::connect(window.crv, &viewer::ReportViewer::settingChanged, [](const QString& name, bool on) {
            runtime::CallLog::record(QStringLiteral("crv.%1(%2)").arg(name, on ? "true" : "false"));
        });
        QObject::connect(window.crv, &viewer::ReportViewer::reportSourceChanged,
                         [] { runtime::CallLog::record(QStringLiteral("crv.ReportSource")); });
        QObject::connect(window.crv, &viewer::ReportViewer::viewStarted,
                         [] { runtime::CallLog::record(QStringLiteral("crv.ViewReport")); });
    }

    // Members are destroyed in reverse order: the report is released before the application, and
    // both before the temporary directory and the database they read from.
    test::TemplateDatabase database_{test::Backend::Sqlite, {}};
    QTemporaryDir dir_;
    QString path_;
    Ref<runtime::Application> app_;
    Ref<runtime::Report> report_;
    test::CapturedMessages captured_;
    QString installed_;
};

TEST_F(CrystalShowTest, OpensMaximisedAndModalWithTheStoredLayout) {
    QWidget host;  // another top-level window of the host's
    host.show();
    // The size and position are read before the window is shown, because maximising replaces them
    // with the screen's.
    Tfrmcryshow window;
    // Restored, before it opens maximised.
    EXPECT_EQ(window.size(), QSize(544, 483));
    EXPECT_EQ(window.pos(), QPoint(203, 155));
    EXPECT_FALSE(window.isVisible());
    // Needs the window to exist already: the report is handed to the current frmcryshow, and
    // without one the call throws.
    SetViewerReport(report_.get());
    showAndRun(window, [&] {
        EXPECT_TRUE(window.isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), &window) << "the host's windows wait";
        EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
        EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
        EXPECT_TRUE(window.windowTitle().isEmpty());
        const Qt::WindowFlags flags = window.windowFlags();
        EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
        EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        // Panel2 along the bottom, the viewer above it, Panel1 over the viewer's corner.
        EXPECT_EQ(window.Panel2->height(), 25);
        EXPECT_EQ(window.Panel2->width(), window.width());
        EXPECT_EQ(window.Panel2->y(), window.height() - 25);
        EXPECT_EQ(window.crv->geometry(), QRect(0, 0, window.width(), window.height() - 25));
        EXPECT_EQ(window.Panel1->geometry(), QRect(13, 5, 25, 21));
        EXPECT_TRUE(window.crv->geometry().contains(window.Panel1->geometry()));
        // Relative to Panel1: 23 by 20 starting at (1, 1) fills the 25 by 21 panel up to its thin
        // border.
        EXPECT_EQ(window.RzMenuToolbarButton2->geometry(), QRect(1, 1, 23, 20));
        EXPECT_EQ(window.RzMenuToolbarButton2->toolTip(), QStringLiteral("打印机设置"));
        EXPECT_TRUE(window.RzMenuToolbarButton2->text().isEmpty());
        EXPECT_EQ(window.RzMenuToolbarButton2->menu(), nullptr) << "no drop-down arrow";
        const QImage glyph = Tfrmcryshow::printerGlyph().toImage();
        EXPECT_EQ(glyph.size(), QSize(21, 20));
        // Counts the pixels that are not fully transparent, out of 21 x 20 = 420. A glyph that
        // failed to load would count none.
        int drawn = 0;
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x) drawn += qAlpha(glyph.pixel(x, y)) > 0;
        EXPECT_GT(drawn, 150) << "a printer, not an empty square";
        // Above the viewer: what the user sees at the corner is the button.
        const QPoint corner = window.Panel1->geometry().center();
        // childAt returns the topmost visible child at the point. The panel's centre is (25, 15)
        // in the window and (12, 10) inside the panel, well within the button; were the viewer
        // stacked above, it would be returned instead.
        EXPECT_EQ(window.childAt(corner), window.RzMenuToolbarButton2);
        // The viewer's stored settings.
        using S = viewer::ReportViewer::Setting;
        // The lists go by setting and not by button, so a failure prints the name of the one that
        // is wrong.
        for (S off : {S::EnableRefreshButton, S::EnableAnimationCtrl, S::EnableSelectExpertButton,
                      S::EnableExportButton, S::EnableSearchExpertButton, S::EnableHelpButton})
            EXPECT_FALSE(window.crv->setting(off)) << viewer::ReportViewer::settingName(off);
        for (S on : {S::DisplayGroupTree, S::DisplayToolbar, S::EnableGroupTree, S::EnableNavigationControls,
                     S::EnableStopButton, S::EnablePrintButton, S::EnableZoomControl, S::EnableCloseButton,
                     S::EnableProgressControl, S::EnableSearchControl, S::EnableDrillDown, S::EnableToolbar,
                     S::DisplayBorder, S::DisplayTabs, S::DisplayBackgroundEdge, S::EnablePopupMenu,
                     S::LaunchHTTPHyperlinksInNewBrowser})
            EXPECT_TRUE(window.crv->setting(on)) << viewer::ReportViewer::settingName(on);
        // The refresh setting is off, and this shows that it really reaches the toolbar and not
        // only the stored value.
        EXPECT_FALSE(window.crv->findChild<QAction*>(QStringLiteral("refresh"))->isVisible());
        // The report's first page is shown.
        EXPECT_EQ(window.crv->mainPane()->pageCount(), 4);
        EXPECT_EQ(window.crv->mainPane()->currentPage(), 1);
        window.close();
    });
}

TEST_F(CrystalShowTest, FormShowSwitchesThePrintButtonOnHandsOverTheReportAndViews) {
    runtime::CallLog log;
    Tfrmcryshow window;
    // Whatever the stored setting says, the print button is usable once shown.
    window.crv->setEnablePrintButton(false);
    // Connected after the print button was switched off, so that change is not in the log and the
    // first entry is the one made by showing the window.
    recordViewer(window);
    SetViewerReport(report_.get());
    showAndRun(window, [&] {
        QAction* print = window.crv->findChild<QAction*>(QStringLiteral("print"));
        EXPECT_TRUE(print->isVisible());
        EXPECT_TRUE(print->isEnabled());
        window.close();
    });
    // The order matters: the report must be with the viewer before the view is started, or there
    // would be nothing to build.
    const QStringList expected = {QStringLiteral("crv.EnablePrintButton(true)"),
                                  QStringLiteral("crv.ReportSource"), QStringLiteral("crv.ViewReport")};
    QStringList seen;
    // The log also holds the runtime's own calls, which come in between; only the viewer's are
    // compared.
    for (const QString& call : log.calls)
        if (call.startsWith(QStringLiteral("crv."))) seen << call;
    EXPECT_EQ(seen, expected) << log.calls.join(u'\n').toStdString();
    // Showing the window builds the view exactly once.
    EXPECT_EQ(window.crv->generations(), 1);
}

TEST_F(CrystalShowTest, PrinterSetupOpensTheDialogAndRebuildsTheViewConfirmedOrCancelled) {
    test::CupsTestServer cups;
    if (!cups.running()) GTEST_SKIP() << "the private CUPS server is not running";
    test::CupsTestServer::useServer(cups.server);
    runtime::CallLog log;
    Tfrmcryshow window;
    SetViewerReport(report_.get());
    std::vector<int> generationsAfter;
    int dialogs = 0;
    showAndRun(window, [&] {
        for (bool confirm : {true, false}) {
            onNextModal(&window, [&, confirm](QWidget* dialog) {
                ++dialogs;
                EXPECT_TRUE(dialog->isVisible());
                // It offers what takes effect, the printer: no paper, orientation, pages per sheet
                // or copies, which the template and each print's own dialog decide.
                EXPECT_EQ(dialog->findChildren<QComboBox*>().size(), 1);
                EXPECT_TRUE(dialog->findChildren<QSpinBox*>().isEmpty());
                // In Chinese, and its button only confirms the printer chosen.
                auto* buttons = dialog->findChild<QDialogButtonBox*>();
                ASSERT_NE(buttons, nullptr);
                EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
                EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
                confirm ? static_cast<QDialog*>(dialog)->accept() : static_cast<QDialog*>(dialog)->reject();
            });
            window.RzMenuToolbarButton2->click();
            generationsAfter.push_back(window.crv->generations());
            EXPECT_TRUE(window.isVisible());
        }
        window.close();
    });
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(generationsAfter, (std::vector<int>{2, 3})) << "one rebuilt view after each";
    EXPECT_EQ(log.calls.count(QStringLiteral("Report.PrinterSetup(0)")), 2)
        << log.calls.join(u'\n').toStdString();
    EXPECT_TRUE(captured_.messages.empty());
}

TEST_F(CrystalShowTest, ClosingReleasesTheWindowsReferenceWhileTheReportLivesOn) {
    // Counts are compared with this starting value, because the fixture and the runtime hold
    // references of their own.
    const int before = report_->refCount();
    auto window = std::make_unique<Tfrmcryshow>();
    // The constructor registers the window in the global frmcryshow, which SetViewerReport relies
    // on.
    EXPECT_EQ(frmcryshow, window.get());
    SetViewerReport(report_.get());
    EXPECT_EQ(report_->refCount(), before + 1);
    // A second report in its place: the first one's reference goes.
    Ref<runtime::Report> other = openReport(QStringLiteral("1001"));
    SetViewerReport(other.get());
    EXPECT_EQ(report_->refCount(), before);
    // One reference is the local variable's, the other the window's. A replacement has to release
    // the old report and take the new one, which both counts show.
    EXPECT_EQ(other->refCount(), 2);
    SetViewerReport(report_.get());
    EXPECT_EQ(other->refCount(), 1);
    showAndRun(*window, [&] {
        // More than before + 1 means that someone besides the window holds the report while the
        // view is open. An exact number would tie the test to the viewer's inner workings.
        EXPECT_GT(report_->refCount(), before + 1) << "the viewer holds one too";
        window->close();
    });
    // Destroying the window, not closing it, clears frmcryshow and gives up the last references
    // taken for the preview. After that there is no window to receive a report, so SetViewerReport
    // must throw.
    window.reset();
    EXPECT_EQ(frmcryshow, nullptr);
    EXPECT_EQ(report_->refCount(), before) << "only the run's references are left";
    EXPECT_THROW(SetViewerReport(report_.get()), Error) << "no window to hand it to";
}

TEST_F(CrystalShowTest, ClosingTheWindowWhileTheViewIsBuiltStopsItAndReturns) {
    Tfrmcryshow window;
    SetViewerReport(report_.get());
    bool closed = false;
    QObject::connect(window.crv, &viewer::ReportViewer::progressed, &window, [&](int, int page) {
        // The user closes the window as page 2 is laid out.
        if (page == 2 && !closed) {
            closed = true;
            window.close();
        }
    });
    EXPECT_FALSE(test::waitGuarded(window, [&] { window.ShowModal(); }))
        << "the modal show returned by itself";
    EXPECT_TRUE(closed);
    EXPECT_FALSE(window.crv->isBuilding());
    EXPECT_EQ(window.crv->statusText(), QStringLiteral("已停止:已排 1 页(按“继续”排完)"));
    EXPECT_TRUE(captured_.messages.empty()) << "a stop is no error";
}

TEST_F(CrystalShowTest, AnErrorInAHandlerIsShownAndLeavesTheWindowOpen) {
    // A data link file that is gone: the view cannot be built.
    Ref<runtime::Report> broken = openReport(QStringLiteral("1002"));
    ASSERT_TRUE(broken);
    // Points the tables a second time, now at a file that does not exist. This still succeeds: the
    // link is read only when the view is built, so the error appears in the window and not here.
    ASSERT_TRUE(test::pointTablesAt(*broken, dir_.filePath(QStringLiteral("missing.udl"))));
    Tfrmcryshow window;
    SetViewerReport(broken.get());
    // The checks below run in a callback. If that never ran, they would pass unnoticed, so the
    // flag is tested at the end.
    bool checked = false;
    // Once the failed view has been built and FormShow's error shown.
    showAndRun(window, [&] {
        checked = true;
        EXPECT_TRUE(window.isVisible()) << "the window stays open";
        // Stops the steps before messages[0] is read from an empty list.
        ASSERT_EQ(captured_.messages.size(), 1u);
        // The second value of a captured message tells an error from a notice.
        EXPECT_TRUE(captured_.messages[0].second);
        EXPECT_TRUE(captured_.messages[0].first.contains(QStringLiteral("missing.udl")))
            << captured_.messages[0].first.toStdString();
        // The reason is given twice, in the message shown and in the empty page area, so it stays
        // readable after the message is closed.
        EXPECT_TRUE(window.crv->mainPane()->message().contains(QStringLiteral("missing.udl")));
        EXPECT_EQ(window.crv->mainPane()->pageView()->emptyText(), window.crv->mainPane()->message())
            << "the view says why in place of the pages";
        // The set-up button's handler: PrinterSetup fails (no display now), ViewReport is skipped.
        const int generations = window.crv->generations();
        // The override lasts only for the click. Left at 0, it would still report no display to
        // whatever runs afterwards.
        overrideWindowsAvailable(0);
        window.RzMenuToolbarButton2->click();
        overrideWindowsAvailable(-1);
        // An unchanged generation shows that no new view was started after PrinterSetup failed;
        // the one further message is that failure.
        EXPECT_EQ(window.crv->generations(), generations);
        EXPECT_EQ(captured_.messages.size(), 2u);
        EXPECT_TRUE(window.isVisible());
        window.close();
    });
    EXPECT_TRUE(checked);
}

TEST_F(CrystalShowTest, ThePrintButtonPrintsTheChosenPagesOnThePrinterTheSetUpChose) {
    test::CupsTestServer cups;
    if (!cups.running()) GTEST_SKIP() << "the private CUPS server is not running";
    test::CupsTestServer::useServer(cups.server);
    test::QueueLock lock(cups.lock);
    QFile::remove(cups.otherOutput);  // the page count below is this job's, not an earlier one's
    const int otherBefore = test::newestJob(cups.otherQueue), defaultBefore = test::newestJob(cups.queue);
    runtime::CallLog log;
    Tfrmcryshow window;
    SetViewerReport(report_.get());
    showAndRun(window, [&] {
        // The printer set-up: the second queue, picked in the real dialog.
        onNextModal(&window, [&](QWidget* dialog) {
            auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
            const int index = printers ? printers->findText(cups.otherQueue) : -1;
            if (index < 0) {
                ADD_FAILURE() << "the dialog does not list " << cups.otherQueue.toStdString();
                return static_cast<QDialog*>(dialog)->reject();
            }
            printers->setCurrentIndex(index);
            static_cast<QDialog*>(dialog)->accept();
        });
        window.RzMenuToolbarButton2->click();
        // The viewer's print button: pages 2 to 3.
        onNextModal(&window, [](QWidget* w) {
            auto* dialog = qobject_cast<windows::PrintDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->setRange(2, 3);
            dialog->setCopies(2);
            dialog->findChild<QCheckBox*>()->setChecked(true);  // collated
            dialog->accept();
        });
        window.crv->findChild<QAction*>(QStringLiteral("print"))->trigger();
        window.close();
    });
    EXPECT_EQ(log.calls.filter(QStringLiteral("Report.print")),
              QStringList{QStringLiteral("Report.print(false, 2, true, 2, 3)")})
        << log.calls.join(u'\n').toStdString();
    const int job = test::newestJob(cups.otherQueue);
    ASSERT_GT(job, otherBefore) << "a job reached the queue the set-up chose";
    EXPECT_EQ(test::newestJob(cups.queue), defaultBefore) << "nothing on the default queue";
    ASSERT_EQ(test::CupsTestServer::waitForJob(cups.otherQueue, job), IPP_JSTATE_COMPLETED);
    EXPECT_EQ(test::pdfInfo(cups.otherOutput, QStringLiteral("Pages")), QStringLiteral("4"))
        << "pages 2-3, twice";
    EXPECT_TRUE(captured_.messages.empty());
}

// Stopped part way (停止 clicked as page 2 is laid out), the view holds one page: 全部 in the print
// dialog prints every page of the report all the same, and 继续 lays the rest out.
TEST_F(CrystalShowTest, AStoppedViewPrintsTheWholeReportForAllAndResumes) {
    test::CupsTestServer cups;
    if (!cups.running()) GTEST_SKIP() << "the private CUPS server is not running";
    test::CupsTestServer::useServer(cups.server);
    test::ScopedEnv printer("OSTRIVAN_PRINTER", cups.otherQueue.toLocal8Bit());
    test::QueueLock lock(cups.lock);
    QFile::remove(cups.otherOutput);
    const int before = test::newestJob(cups.otherQueue);
    runtime::CallLog log;
    Tfrmcryshow window;
    SetViewerReport(report_.get());
    QToolBar* toolbar = window.crv->findChild<QToolBar*>(QStringLiteral("toolbar"));
    auto command = [&](const char* name) { return window.crv->findChild<QAction*>(QLatin1String(name)); };
    bool clicked = false;
    QObject::connect(window.crv, &viewer::ReportViewer::progressed, &window, [&](int, int page) {
        if (page != 2 || clicked) return;
        clicked = true;
        QTest::mouseClick(toolbar->widgetForAction(command("stop")), Qt::LeftButton);
    });
    int laidOut = 0, whole = 0;
    showAndRun(window, [&] {
        laidOut = window.crv->mainPane()->pageCount();
        onNextModal(&window, [](QWidget* w) {
            auto* dialog = qobject_cast<windows::PrintDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(dialog->findChild<QRadioButton*>()->isChecked()) << "全部";
            dialog->accept();
        });
        command("print")->trigger();
        QTest::mouseClick(toolbar->widgetForAction(command("resume")), Qt::LeftButton);
        whole = window.crv->mainPane()->pageCount();
        window.close();
    });
    EXPECT_EQ(laidOut, 1);
    EXPECT_GT(whole, 2);
    EXPECT_EQ(log.calls.filter(QStringLiteral("Report.print")),
              QStringList{QStringLiteral("Report.print(false, 1, false, 1, 0)")})
        << log.calls.join(u'\n').toStdString();
    const int job = test::newestJob(cups.otherQueue);
    ASSERT_GT(job, before);
    ASSERT_EQ(test::CupsTestServer::waitForJob(cups.otherQueue, job), IPP_JSTATE_COMPLETED);
    EXPECT_EQ(test::pdfInfo(cups.otherOutput, QStringLiteral("Pages")), QString::number(whole));
    EXPECT_TRUE(captured_.messages.empty());
}

// Ctrl+W closes the window as Esc does. The next window opens maximised again, and restored it
// has the size and place the user gave the last one.
TEST_F(CrystalShowTest, CtrlWClosesAndTheNextWindowKeepsTheRestoredPlace) {
    const QRect restored(120, 90, 700, 520);
    {
        Tfrmcryshow window;
        SetViewerReport(report_.get());
        showAndRun(window, [&] {
            window.showNormal();
            window.setGeometry(restored);
            QCoreApplication::processEvents();
            ASSERT_TRUE(test::showActive(window));
            test::press(window.crv->mainPane()->pageView(), Qt::CTRL | Qt::Key_W);
            EXPECT_FALSE(window.isVisible()) << "Ctrl+W";
        });
    }
    Tfrmcryshow next;
    EXPECT_EQ(next.geometry(), restored);
    SetViewerReport(report_.get());
    showAndRun(next, [&] {
        EXPECT_TRUE(next.windowState() & Qt::WindowMaximized);
        next.close();
    });
}

TEST_F(CrystalShowTest, TheGroupTreeShowsTheTemplatesGroupsAndDrillsDownIntoOne) {
    test::writeFile(path_, teamsTemplate());
    Ref<runtime::Report> grouped = openReport(QStringLiteral("1002"));
    Tfrmcryshow window;
    SetViewerReport(grouped.get());
    showAndRun(window, [&] {
        viewer::ReportViewer& crv = *window.crv;
        auto* tree = crv.findChild<QTreeWidget*>(QStringLiteral("groupTree"));
        ASSERT_EQ(tree->topLevelItemCount(), 4);
        QStringList teams;
        for (int i = 0; i < 4; ++i) teams << tree->topLevelItem(i)->text(0);
        EXPECT_EQ(teams, (QStringList{"T01", "T02", "T03", "T04"}));
        ASSERT_GE(crv.mainPane()->pageCount(), 2);
        // The last team starts on a later page than the first; a click shows it.
        const auto& groups = crv.mainPane()->pages()->frame.groups;
        EXPECT_GT(groups[3].page, groups[0].page);
        emit tree->itemClicked(tree->topLevelItem(3), 0);
        EXPECT_EQ(crv.mainPane()->currentPage(), groups[3].page);
        // T02 alone in a tab: its workers, no other team's.
        emit tree->itemDoubleClicked(tree->topLevelItem(1), 0);
        ASSERT_EQ(crv.tabCount(), 2);
        EXPECT_EQ(crv.findChild<QTabWidget*>(QStringLiteral("tabs"))->tabText(1), QStringLiteral("T02"));
        EXPECT_TRUE(crv.findNext(QStringLiteral("李卫东")));
        EXPECT_FALSE(crv.findNext(QStringLiteral("张建国"))) << "a worker of T01";
        EXPECT_FALSE(crv.findNext(QStringLiteral("T03")));
        EXPECT_EQ(tree->topLevelItemCount(), 1);
        crv.findChild<QAction*>(QStringLiteral("closeTab"))->trigger();
        EXPECT_EQ(crv.tabCount(), 1);
        window.close();
    });
    EXPECT_TRUE(captured_.messages.empty()) << captured_.messages[0].first.toStdString();
}

TEST_F(CrystalShowTest, WithoutADisplayOrFromAnotherThreadThePreviewIsAClearError) {
    {
        // The window lives in a block of its own, so it is gone and frmcryshow is null again
        // before the run on the other thread starts.
        Tfrmcryshow window;
        SetViewerReport(report_.get());
        overrideWindowsAvailable(0);
        // Without a display ShowModal throws before anything is shown, instead of waiting for a
        // window that nobody could close.
        EXPECT_THROW(window.ShowModal(), Error);
        overrideWindowsAvailable(-1);
        EXPECT_FALSE(window.isVisible());
    }
    // The whole run's preview from another thread: an error, no window.
    const QString name = installOwnTemplate();
    QString error;
    std::thread other([&] {
        // The error has to be caught inside the thread, as an exception leaving a std::thread ends
        // the whole process. Its text is carried out in `error`.
        try {
            PrintReportTemplate(QStringLiteral("1002"), name, false, database_.dataLinkFile());
        } catch (const Error& e) {
            error = e.message();
        }
    });
    // After the join the string is no longer written to, so it can be read without a lock.
    other.join();
    EXPECT_TRUE(error.contains(QStringLiteral("线程"))) << error.toStdString();
    EXPECT_EQ(frmcryshow, nullptr);
}

TEST_F(CrystalShowTest, TheRunsPreviewShowsTheReportAndReturnsWhenTheWindowCloses) {
    const QString name = installOwnTemplate();
    runtime::CallLog log;
    int pages = 0;
    bool maximised = false;
    // The run creates the window; act once it has built its view.
    auto poll = std::make_shared<QTimer>();
    // PrintReportTemplate does not return until the preview closes, so the test cannot act after
    // calling it. The timer keeps firing in the preview's modal event loop and looks for the
    // window from there.
    poll->setInterval(20);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(poll.get(), &QTimer::timeout, [&] {
        // Each condition guards the next: the window has to exist and be visible, a view must have
        // been started, and it must have finished. A generation above 0 alone could still be under
        // construction.
        const bool ready = frmcryshow && frmcryshow->isVisible() && frmcryshow->crv->generations() > 0 &&
                           !frmcryshow->crv->isBuilding();
        if (!ready && waited.elapsed() > 20000) {
            // A fault fails the test instead of hanging it.
            ADD_FAILURE() << "the preview never showed its view";
            // Stopped before the close, so that no further tick touches a window on its way out.
            // If no window ever came up there is nothing to close.
            poll->stop();
            if (frmcryshow) frmcryshow->close();
            return;
        }
        if (!ready) return;
        poll->stop();
        // Read before the close, since the run destroys the window afterwards; the checks below
        // work on these copies.
        pages = frmcryshow->crv->mainPane()->pageCount();
        maximised = frmcryshow->windowState() & Qt::WindowMaximized;
        frmcryshow->close();
    });
    poll->start();
    // The timer's lambda refers to locals of this test, which stay alive because this call blocks
    // until the window is closed.
    PrintReportTemplate(QStringLiteral("1002"), name, false, database_.dataLinkFile());
    EXPECT_EQ(pages, 4);
    EXPECT_TRUE(maximised);
    EXPECT_EQ(frmcryshow, nullptr);
    // The window goes before the holder.
    const qsizetype window = log.calls.indexOf(QStringLiteral("free Tfrmcryshow"));
    const qsizetype holder = log.calls.indexOf(QStringLiteral("free TFrmKCcrpinvoice"));
    // A missing release would give -1 and so pass the comparison below; this check rules that out.
    EXPECT_GE(window, 0) << log.calls.join(u'\n').toStdString();
    EXPECT_LT(window, holder);
    EXPECT_TRUE(captured_.messages.empty());
}

}  // namespace
}  // namespace ostrivan::templ
