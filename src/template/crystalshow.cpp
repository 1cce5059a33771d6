// SPDX-License-Identifier: Apache-2.0
#include "template/crystalshow.h"

#include <QAction>
#include <QHideEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <exception>

#include "app/Application.h"
#include "app/CallTrace.h"
#include "app/Error.h"
#include "app/ErrorDisplay.h"
#include "app/RunningCode.h"
#include "runtime/CallLog.h"
#include "runtime/Report.h"
#include "runtime/Status.h"
#include "runtime/viewer/ReportViewer.h"
#include "ui_crystalshow.h"
#include "windows/NativeWindowWatch.h"
#include "windows/ViewMemory.h"

namespace ostrivan::templ {

Tfrmcryshow* frmcryshow = nullptr;

namespace {

using Setting = viewer::ReportViewer::Setting;

// The viewer's settings as stored with the window.
constexpr Setting kStoredOn[] = {
    Setting::DisplayGroupTree,
    Setting::DisplayToolbar,
    Setting::EnableGroupTree,
    Setting::EnableNavigationControls,
    Setting::EnableStopButton,
    Setting::EnablePrintButton,
    Setting::EnableZoomControl,
    Setting::EnableCloseButton,
    Setting::EnableProgressControl,
    Setting::EnableSearchControl,
    Setting::EnableDrillDown,
    Setting::EnableToolbar,
    Setting::DisplayBorder,
    Setting::DisplayTabs,
    Setting::DisplayBackgroundEdge,
    Setting::EnablePopupMenu,
    Setting::LaunchHTTPHyperlinksInNewBrowser,
};
constexpr Setting kStoredOff[] = {
    Setting::EnableRefreshButton, Setting::EnableAnimationCtrl,      Setting::EnableSelectExpertButton,
    Setting::EnableExportButton,  Setting::EnableSearchExpertButton, Setting::EnableHelpButton,
};

// Room the viewer's toolbar leaves at its left end for Panel1, so the panel hides none of its
// buttons.
constexpr int kToolbarIndent = 13 + 25 + 6;

// Where the user left the last window in this host process (restored size and place).
windows::ViewMemory& placement() {
    return windows::ViewMemory::of("crystalshow");
}

}  // namespace

QPixmap Tfrmcryshow::printerGlyph() {
    // The sheet going in at the top, the body with its paper slot, the sheet coming out.
    return QPixmap(QStringLiteral(":/ostrivan/template/printer.png"));
}

Tfrmcryshow::Tfrmcryshow(QWidget* owner)
    : QDialog(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) {
    // The layout: the viewer over the bottom panel, Panel1 with the printer set-up button over
    // the viewer's top-left corner (outside the layout).
    Ui::Tfrmcryshow form;
    form.setupUi(this);
    // The restored size and place (the last window's, once there was one); it opens maximised.
    move(203, 155);
    placement().placeWindow(*this);
    Panel2 = form.Panel2;
    crv = form.crv;
    Panel1 = form.Panel1;
    RzMenuToolbarButton2 = form.RzMenuToolbarButton2;
    for (Setting s : kStoredOn) crv->setSetting(s, true);
    for (Setting s : kStoredOff) crv->setSetting(s, false);
    crv->setToolbarIndent(kToolbarIndent);
    connect(RzMenuToolbarButton2, &QToolButton::clicked, this,
            [this] { runHandler(&Tfrmcryshow::RzMenuToolbarButton2Click); });
    Panel1->raise();
    // Ctrl+W closes, as Esc and the title bar do.
    auto* close = new QAction(this);
    close->setObjectName(QStringLiteral("closeWindow"));
    QList<QKeySequence> closeKeys{QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Close))
        if (!closeKeys.contains(keys)) closeKeys << keys;
    close->setShortcuts(closeKeys);
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
    setTabOrder(Panel2, crv);
    setTabOrder(crv, RzMenuToolbarButton2);

    frmcryshow = this;
    runtime::CallLog::record(QStringLiteral("new Tfrmcryshow"));
}

Tfrmcryshow::~Tfrmcryshow() {
    if (frmcryshow == this) frmcryshow = nullptr;
    // The viewer's reference goes with it, then the window's own.
    delete crv;
    crv = nullptr;
    ShownReport.reset();
    runtime::CallLog::record(QStringLiteral("free Tfrmcryshow"));
}

int Tfrmcryshow::ShowModal() {
    requireWindows(QStringLiteral("报表预览窗口"));
    setWindowState(windowState() | Qt::WindowMaximized);
    winId();  // the native window exists from here, so it can be watched
    // A window destroyed from outside sends no close event: it counts as closed.
    windows::NativeWindowWatch watch(*this, [this] { done(QDialog::Rejected); });
    const HostCodeScope host;  // the host's timers go on while the user looks
    if (CallTrace* trace = CallTrace::current()) trace->setDestination(QStringLiteral("预览窗口"));
    const TracePhase phase("preview");
    return exec();
}

void Tfrmcryshow::FormShow() {
    crv->setEnablePrintButton(true);
    crv->setReportSource(ShownReport.get());
    crv->ViewReport();
}

void Tfrmcryshow::RzMenuToolbarButton2Click() {
    if (!ShownReport) throw Error(QStringLiteral("预览窗口没有报表,不能设置打印机"));
    runtime::check(ShownReport->PrinterSetup(0));
    crv->ViewReport();
}

void Tfrmcryshow::runHandler(void (Tfrmcryshow::*handler)()) {
    // As the framework does for a window's handlers: the error is shown, the window stays.
    const LibraryCodeScope library;
    try {
        (this->*handler)();
    } catch (const Error& e) {
        showErrorMessage(e.message());
    } catch (const std::exception& e) {
        showErrorMessage(QString::fromLocal8Bit(e.what()));
    }
}

void Tfrmcryshow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt writes the program's name into an empty title bar; a blank keeps the caption empty.
    if (windowHandle() && windowHandle()->title().isEmpty()) windowHandle()->setTitle(QStringLiteral(" "));
    if (event->spontaneous() || formShowQueued_) return;
    // The keys go to the report's pages (Home, End, PageDown) from the start.
    crv->setFocus(Qt::OtherFocusReason);
    // Just after the window is up, so it is painted while the view is built.
    formShowQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        formShowQueued_ = false;
        if (isVisible()) runHandler(&Tfrmcryshow::FormShow);
    });
}

void Tfrmcryshow::hideEvent(QHideEvent* event) {
    // Closed by the title bar, Esc or the run: a view still being built stops, and the modal
    // show returns once it has unwound.
    if (crv) crv->stop();
    if (!event->spontaneous()) placement().rememberPlace(*this);
    QDialog::hideEvent(event);
}

void SetViewerReport(runtime::Report* report) {
    if (!frmcryshow) throw Error(QStringLiteral("预览窗口还没有创建,不能交给它报表"));
    frmcryshow->ShownReport = runtime::Ref<runtime::Report>(report);
}

}  // namespace ostrivan::templ
