// SPDX-License-Identifier: Apache-2.0
#include "runtime/viewer/ReportViewer.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

#include "app/Error.h"
#include "app/ErrorDisplay.h"
#include "app/RunningCode.h"
#include "delivery/PdfDelivery.h"
#include "delivery/ReportPrint.h"
#include "engine/GenerationError.h"
#include "engine/TextMeasurer.h"
#include "render/Spreadsheet.h"
#include "runtime/viewer/RuntimeReportSource.h"
#include "runtime/viewer/ViewerPane.h"
#include "windows/PreviewControls.h"
#include "windows/SaveFileDialog.h"
#include "windows/PreviewPageView.h"
#include "windows/PrintDialog.h"
#include "windows/ViewMemory.h"

namespace ostrivan::viewer {

namespace {

// Events are let through this often while a view is built: the stop button and the progress
// stay live, the pages laid out so far show, and a thousand pages are not slowed down by repainting.
constexpr qint64 kEventIntervalMs = ReportViewer::EventIntervalMs;

// The names are expanded from OSTRIVAN_VIEWER_SETTINGS in list order, and settingName picks one by
// the number of a Setting, so the enumerators have to keep that same order.
const char* const kSettingNames[] = {
#define OSTRIVAN_X(name) #name,
    OSTRIVAN_VIEWER_SETTINGS(OSTRIVAN_X)
#undef OSTRIVAN_X
};

// Lies outside the settings' numbers, which start at 0 or above because they index settings_.
// applySettings tests for it before it turns shownBy into a Setting.
constexpr int kAlways = -1;

// Returns a reference, so a change made through it, such as the thumbnails flag, is seen by the
// next caller. `initial` gives the zoom to start from, the whole page.
windows::ViewMemory& memory() {
    windows::ViewMemory initial;
    initial.zoomMode = windows::PreviewPageView::ZoomMode::WholePage;
    return windows::ViewMemory::of("viewer", initial);
}

}  // namespace

// One entry of the viewer's commands: a command of its own (`text` set, run by `run`), one of the
// shared page commands (by name), a toolbar widget ("#name") or a separator ("|"), with the setting
// that shows it and whether the toolbar and the pop-up menu hold it. The toolbar, the menu and the
// keys are all built from this one table, so a key, a button and a menu entry are one action.
struct ReportViewer::Entry {
    const char* name;
    int shownBy;  // a Setting, or kAlways
    bool onToolbar;
    bool inMenu;
    const char* text = nullptr;
    // May be null for a command with a text: the action is then still made, and the constructor
    // connects it by hand, as it does for groupTreeToggle.
    void (ReportViewer::*run)() = nullptr;
    QKeySequence::StandardKey key = QKeySequence::UnknownKey;
};

namespace {

using S = ReportViewer::Setting;
constexpr int on(S s) {
    return int(s);
}

}  // namespace

const char* ReportViewer::settingName(Setting setting) {
    return kSettingNames[size_t(setting)];
}

// Builds the widgets in the order they depend on each other: toolbar and actions from the table,
// then the side panel and the tabs with the main pane. applySettings and showPane come last
// because they touch nearly all of these.
ReportViewer::ReportViewer(QWidget* parent) : QFrame(parent) {
    settings_.fill(true);
    // The order of the rows is the order on the toolbar. Each row but the separators, "zoom" and
    // "#progress" ends as an action in governed_, through which its setting shows or hides it.
    static const Entry kEntries[] = {
        {"print", on(S::EnablePrintButton), true, true, "打印", &ReportViewer::printCommand,
         QKeySequence::Print},
        {"refresh", on(S::EnableRefreshButton), true, true, "刷新", &ReportViewer::refreshCommand,
         QKeySequence::Refresh},
        {"export", on(S::EnableExportButton), true, true, "导出", &ReportViewer::exportCommand},
        // Save as: in the pop-up menu and on Ctrl+S whatever the export button's setting.
        {"saveAs", kAlways, false, true, "另存为…", &ReportViewer::saveAsCommand, QKeySequence::Save},
        {"closeTab", on(S::EnableCloseButton), true, true, "关闭", &ReportViewer::closeCurrentTab},
        {"groupTreeToggle", on(S::EnableGroupTree), true, true, "分组树"},
        {"thumbnails", kAlways, true, true},
        {"|", kAlways, true, true},
        {"firstPage", on(S::EnableNavigationControls), true, true},
        {"previousPage", on(S::EnableNavigationControls), true, true},
        {"#pageBox", on(S::EnableNavigationControls), true, false},
        {"#pageLabel", on(S::EnableNavigationControls), true, false},
        {"nextPage", on(S::EnableNavigationControls), true, true},
        {"lastPage", on(S::EnableNavigationControls), true, true},
        {"|", kAlways, true, true},
        {"#zoomBox", on(S::EnableZoomControl), true, false},
        {"zoom", on(S::EnableZoomControl), false, true},
        {"zoomOut", on(S::EnableZoomControl), true, false},
        {"zoomIn", on(S::EnableZoomControl), true, false},
        {"actualSize", on(S::EnableZoomControl), false, false},
        {"wholePage", on(S::EnableZoomControl), false, false},
        {"pageWidth", on(S::EnableZoomControl), false, false},
        {"continuous", kAlways, true, true},
        {"|", kAlways, true, true},
        {"stop", on(S::EnableStopButton), true, true, "停止", &ReportViewer::stop},
        {"resume", on(S::EnableStopButton), true, true, "继续", &ReportViewer::resumeCommand},
        {"#progress", on(S::EnableProgressControl), false, false},
        {"|", kAlways, true, true},
        {"#searchBox", on(S::EnableSearchControl), true, false},
        {"find", on(S::EnableSearchControl), false, false},
        {"findPrevious", on(S::EnableSearchControl), false, true},
        {"findNext", on(S::EnableSearchControl), true, true},
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setIconSize(QSize(16, 16));
    indent_ = new QWidget(this);
    // A widget on a QToolBar is shown and hidden through the action that addWidget returns, not
    // through the widget itself, so that action is kept.
    indentAction_ = toolbar_->addWidget(indent_);
    indentAction_->setVisible(false);
    controls_ = new windows::PreviewControls(this);
    progress_ = new QLabel(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setContentsMargins(6, 2, 6, 2);
    for (const Entry& e : kEntries) {
        const QLatin1String name(e.name);
        QAction* action = nullptr;
        if (name == QLatin1String("|")) {
            toolbar_->addSeparator();
            continue;
        }
        if (name == QLatin1String("zoom")) continue;  // the menu's zoom submenu
        if (name == QLatin1String("#progress")) {
            progressShownBy_ = e.shownBy;  // on the status line under the pages
            continue;
        }
        // A widget entry needs a matching line in this group; for a name without one, `widget`
        // would stay null when it is added to the toolbar. What is governed is the toolbar's
        // action for the widget.
        if (name.startsWith(u'#')) {
            QWidget* widget = nullptr;
            if (name == QLatin1String("#pageBox")) widget = controls_->pageBox();
            if (name == QLatin1String("#pageLabel")) widget = controls_->pageLabel();
            if (name == QLatin1String("#zoomBox")) widget = controls_->zoomBox();
            if (name == QLatin1String("#searchBox")) widget = controls_->searchBox();
            action = toolbar_->addWidget(widget);
        } else if (e.text) {
            action = new QAction(QString::fromUtf8(e.text), this);
            action->setObjectName(name);
            if (e.key != QKeySequence::UnknownKey) {
                action->setShortcut(e.key);
                // The key works while the focus is in the viewer or one of its children, so it
                // does not reach into the rest of the host's window, and two viewers side by side
                // each answer their own.
                action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
                action->setToolTip(QStringLiteral("%1 (%2)").arg(
                    action->text(), action->shortcut().toString(QKeySequence::NativeText)));
            }
            // The action is added to the viewer itself, not just to the toolbar. Its shortcut is
            // tied to the widgets that hold it, so without this Ctrl+S would do nothing, as saveAs
            // has no toolbar button.
            addAction(action);
            if (e.run) {
                const auto run = e.run;
                connect(action, &QAction::triggered, this, [this, run] { (this->*run)(); });
            }
            commands_.push_back(action);
            if (e.onToolbar) toolbar_->addAction(action);
        } else {
            action = controls_->action(e.name);
            if (e.onToolbar) toolbar_->addAction(action);
        }
        governed_.emplace_back(action, e.shownBy);
    }
    command("resume")->setToolTip(QStringLiteral("继续排版:排出停止后没有排的页"));
    QAction* treeToggle = command("groupTreeToggle");
    treeToggle->setCheckable(true);
    // Listens to triggered, which the user's click emits, and not to toggled. applySettings calls
    // setChecked on this action, and with toggled that would come back here and change the setting
    // again.
    connect(treeToggle, &QAction::triggered, this, [this](bool shown) { setDisplayGroupTree(shown); });
    layout->addWidget(toolbar_);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    side_ = new QSplitter(Qt::Vertical, splitter_);
    side_->setObjectName(QStringLiteral("sidePanel"));
    groupTree_ = new QTreeWidget(side_);
    groupTree_->setObjectName(QStringLiteral("groupTree"));
    groupTree_->setHeaderHidden(true);
    connect(groupTree_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { onGroupActivated(item, false); });
    connect(groupTree_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { onGroupActivated(item, true); });
    thumbnails_ = new windows::PreviewPageView(side_);
    thumbnails_->setObjectName(QStringLiteral("thumbnails"));
    thumbnails_->setThumbnailStrip(true);
    connect(thumbnails_, &windows::PreviewPageView::pageClicked, this, [this](int page) { goToPage(page); });
    tabs_ = new QTabWidget(splitter_);
    tabs_->setObjectName(QStringLiteral("tabs"));
    tabs_->setDocumentMode(true);
    main_ = newPane();
    tabs_->addTab(main_, QStringLiteral("主报表"));
    // Connected after the main tab was added, so showPane does not run for that tab while the
    // constructor is still at work; it is called once by hand at the end.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] { showPane(); });
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({180, 800});
    layout->addWidget(splitter_, 1);
    layout->addWidget(progress_);

    connect(controls_, &windows::PreviewControls::searched, this, &ReportViewer::onSearched);
    connect(controls_, &windows::PreviewControls::thumbnailsToggled, this, [this](bool shown) {
        memory().thumbnails = shown;
        applySettings();
    });
    // May run the handler connected above, which calls applySettings, so the toolbar, side panel,
    // tabs and progress line all have to exist by now.
    controls_->action("thumbnails")->setChecked(memory().thumbnails);
    connect(controls_->action("continuous"), &QAction::toggled, this,
            [this] { memory().remember(*main_->pageView()); });

    applySettings();
    showPane();
}

ReportViewer::~ReportViewer() = default;

// Looks through the viewer's own commands first, then asks the shared page controls. An action's
// object name is its name in the entry table, so a renamed entry has to be renamed in the calls of
// this method too.
QAction* ReportViewer::command(const char* name) const {
    for (QAction* a : commands_)
        if (a->objectName() == QLatin1String(name)) return a;
    return controls_->action(name);
}

// The setting is stored and applied before the signal goes out, so a listener already sees the
// viewer in its new state.
void ReportViewer::setSetting(Setting which, bool on) {
    settings_[size_t(which)] = on;
    applySettings();
    emit settingChanged(QLatin1String(settingName(which)), on);
}

// Only swaps the source; the pages shown stay until ViewReport is called. A generation under way
// is not disturbed, since build holds its own shared pointer to the source it began with.
void ReportViewer::setReportSource(std::shared_ptr<ViewerSource> source) {
    source_ = std::move(source);
    emit reportSourceChanged();
}

void ReportViewer::setReportSource(runtime::Report* report) {
    setReportSource(report ? std::make_shared<RuntimeReportSource>(report) : std::shared_ptr<ViewerSource>());
}

// Makes a pane without a parent; the tab widget takes ownership when the caller adds it. The
// remembered zoom is applied before the signals are connected, so applying it is not recorded as a
// new choice of the user's.
ViewerPane* ReportViewer::newPane() {
    auto* pane = new ViewerPane;
    pane->setBackgroundEdge(DisplayBackgroundEdge());
    // The zoom and page layout the user chose last time in a viewer.
    memory().applyTo(*pane->pageView());
    connect(pane, &ViewerPane::currentPageChanged, this, [this, pane](int page) {
        if (pane == currentPane()) thumbnails_->setMarkedPage(page);
        updateControls();
    });
    connect(pane, &ViewerPane::contextMenuRequested, this, &ReportViewer::showContextMenu);
    connect(pane, &ViewerPane::pagesChanged, this, [this, pane](bool grown) {
        // The thumbnails and page controls are shared by all tabs and show the current one. A pane
        // in the background must not put its pages there; showPane does that when its tab is
        // chosen.
        if (pane != currentPane()) return;
        if (grown)
            thumbnails_->pagesAdded();
        else
            thumbnails_->setPages(&pane->preview());
        controls_->setPages(&pane->preview());
        updateControls();
    });
    connect(pane->pageView(), &windows::PreviewPageView::zoomChanged, this, [this, pane] {
        // Only the main report's zoom is remembered. A drill-down tab takes its zoom from the tab
        // it was opened from, and changes there end with it.
        if (pane == main_) memory().remember(*pane->pageView());
    });
    return pane;
}

// Points everything the tabs share at the current pane: focus, page controls, thumbnails, group
// tree and status line. It runs on each change of tab and copes with having no pane, which clears
// them.
void ReportViewer::showPane() {
    ViewerPane* pane = currentPane();
    // Keys given to the viewer go to the pages shown (paging, scrolling), not to a toolbar box.
    setFocusProxy(pane);
    controls_->setView(pane ? pane->pageView() : nullptr, pane && pane->pages() ? &pane->preview() : nullptr);
    thumbnails_->setPages(pane ? &pane->preview() : nullptr);
    thumbnails_->setMarkedPage(pane ? pane->currentPage() : 0);
    fillGroupTree();
    updateControls();
}

// Null when there is no tab or the tab's widget is not a ViewerPane, which is why callers test the
// result.
ViewerPane* ReportViewer::currentPane() const {
    return qobject_cast<ViewerPane*>(tabs_->currentWidget());
}

int ReportViewer::tabCount() const {
    return tabs_->count();
}

void ReportViewer::setToolbarIndent(int pixels) {
    indent_->setFixedWidth(qMax(0, pixels));
    indentAction_->setVisible(pixels > 0);
}

QString ReportViewer::statusText() const {
    const ViewerPane* pane = currentPane();
    return pane ? pane->status : QString();
}

// Builds the main report anew and closes the drill-down tabs first, since their filters are row
// ranges of the earlier generation. During a build it only leaves two flags: the next tick stops
// the generation, and the end of build starts the new one.
void ReportViewer::ViewReport() {
    if (building_) {
        // A generation cannot start inside another: this one stops, then the view is built again.
        stopRequested_ = true;
        rebuildRequested_ = true;
        return;
    }
    // Removes from the end down to index 0, the main report. removeTab only takes the page out of
    // the tab widget, so the pane has to be deleted here.
    while (tabs_->count() > 1) {
        QWidget* tab = tabs_->widget(tabs_->count() - 1);
        tabs_->removeTab(tabs_->count() - 1);
        delete tab;
    }
    build(main_);
}

// Only sets a flag, which build's tick reads at the next batch of rows or page and turns into an
// exception. The generation is therefore still running when this returns.
void ReportViewer::stop() {
    if (building_) stopRequested_ = true;
}

void ReportViewer::resume() {
    ViewerPane* pane = currentPane();
    // Only a pane whose last generation was stopped can be resumed; for a finished or failed one
    // the call does nothing.
    if (building_ || !pane || !pane->stopped) return;
    // The generation starts over (a stopped one cannot go on); the page being read stays in view.
    const int page = pane->currentPage();
    // The main report goes through ViewReport, so its drill-down tabs are closed as well; another
    // tab is built again alone, with its own row filter.
    if (pane == main_)
        ViewReport();
    else
        build(pane);
    if (pane->pageCount() > 0) pane->goToPage(page);
}

void ReportViewer::resumeCommand() {
    runCommand([this] { resume(); });
}

// Runs one generation into `pane` and returns when it is over, letting events through in between.
// It ends in one of three ways: complete, stopped with what was laid out so far, or failed. A
// failure is shown in the pane and thrown to the caller as well, but only after the viewer's state
// is back in order.
void ReportViewer::build(ViewerPane* pane) {
    // A copy of the shared pointer keeps the source alive to the end, even if the host's code sets
    // another one while events are handled.
    const std::shared_ptr<ViewerSource> source = source_;
    // Leaves before building_ is set, so there is nothing to undo and neither viewStarted nor
    // viewFinished is emitted.
    if (!source) {
        pane->showMessage(QStringLiteral("没有报表"));
        throw Error(QStringLiteral("报表查看器没有要显示的报表(ReportSource 没有设置)"));
    }
    const LibraryCodeScope library;
    building_ = true;
    stopRequested_ = false;
    pane->stopped = false;
    ++generations_;
    pane->status = QStringLiteral("正在读取数据");
    pane->showMessage(QStringLiteral("正在读取数据…"));
    emit viewStarted();
    updateControls();

    // The host's code runs inside processEvents and may destroy the pane. The QPointer then turns
    // null, which is why each later use of the pane tests it.
    QPointer<ViewerPane> target(pane);
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    int rowsRead = 0, pages = 0;
    bool firstPagesShown = false;
    const engine::Document* laidOut = nullptr;
    // The pages go into the store as they are final: the view holds them compactly.
    auto stored = std::make_shared<engine::StoredDocument>();
    // Called for each batch of rows and each page. It updates the progress, lets events through
    // when it is time, and then throws if a stop was asked for; the exception passes through
    // generate to the handlers below.
    auto tick = [&](bool reading) {
        if (target) progress(rowsRead, pages, reading);
        // The first finished page shows at once, later ones with the next round of events.
        const bool firstPage = !reading && !firstPagesShown && pages >= 2;
        // A round of events normally waits for the interval. It is brought forward when page 2 is
        // reported and no page has been shown yet: at page 1 nothing is forced, at page 2 the view
        // gets its first page, and from then on the interval alone decides.
        if (sinceEvents.elapsed() >= kEventIntervalMs || firstPage) {
            if (laidOut && target) {
                target->showLaidOut(*laidOut, stored);
                firstPagesShown = firstPagesShown || target->pageCount() > 0;
            }
            const HostCodeScope host;  // the host's timers may fire in here
            QCoreApplication::processEvents();
            // Restarted after the events, so the time spent on them does not count towards the
            // next interval.
            sinceEvents.restart();
        }
        if (stopRequested_) throw Error(QStringLiteral("已停止"));
    };
    ViewRequest request;
    // Empty for a view of all rows; drillDown sets it to the rows of the group it opens.
    request.masterRowFilter = pane->rowFilter;
    request.onRowsRead = [&](int rows) {
        rowsRead = rows;
        tick(true);
    };
    request.onPage = [&](int page) {
        pages = page;
        tick(false);
    };
    // The same document all through the generation; its finished pages show at the next tick.
    request.onLaidOut = [&](const engine::Document& document) { laidOut = &document; };
    request.store = &stored->store;
    // Text is measured as for the printed pages, so the view shows what the paper will.
    const QPaintDevice& metrics = engine::measuringDevice();
    QString failure, status;
    try {
        stored->take(source->generate(metrics, request));
        if (target) target->setPages(stored);
        status = QStringLiteral("共 %1 页").arg(stored->pageCount());
    } catch (const engine::GenerationError& e) {
        // A stop during layout arrives here with the document so far, and its pages are kept and
        // shown. Without a stop request the same exception is a true failure.
        if (stopRequested_) {
            // The page the stop cut off before anything was placed on it would show blank.
            stored->take(engine::Document(e.document()));
            if (target) {
                target->setPages(stored);
                target->stopped = true;
            }
            status = QStringLiteral("已停止:已排 %1 页(按“继续”排完)").arg(stored->pageCount());
        } else {
            failure = e.message();
        }
    } catch (const Error& e) {
        // A stop that brings no document, such as one while rows are still being read, leaves no
        // pages to show. The status then counts rows instead, and `stopped` still allows resuming.
        if (stopRequested_) {
            if (target) {
                target->showMessage(QStringLiteral("已停止"));
                target->stopped = true;
            }
            status = QStringLiteral("已停止:已读 %1 行(按“继续”排完)").arg(rowsRead);
        } else {
            failure = e.message();
        }
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    if (!failure.isEmpty()) {
        if (target) target->showMessage(QStringLiteral("无法显示报表:%1").arg(failure));
        status = QStringLiteral("无法显示报表");
    }
    if (target) target->status = status;
    // Cleared before viewFinished is emitted, so a listener that calls ViewReport starts a new
    // build instead of being taken for a call from inside this one.
    building_ = false;
    stopRequested_ = false;
    fillGroupTree();
    updateControls();
    emit viewFinished();
    if (rebuildRequested_) {
        rebuildRequested_ = false;
        // Put off to the event loop, so this build has fully returned before the next begins. No
        // caller is left to catch an error by then, so it goes through runCommand. With the viewer
        // as context, the call is dropped if the viewer is destroyed first.
        QTimer::singleShot(0, this, [this] { runCommand([this] { ViewReport(); }); });
    }
    if (!failure.isEmpty()) throw Error(failure);
}

void ReportViewer::progress(int rowsRead, int pagesLaidOut, bool reading) {
    const QString text =
        reading ? QStringLiteral("正在读取数据:已读 %1 行").arg(rowsRead)
                : QStringLiteral("正在排版:第 %1 页(已读 %2 行)").arg(pagesLaidOut).arg(rowsRead);
    if (ViewerPane* pane = currentPane()) pane->status = text;
    progress_->setText(text);
    // The page count is given as 0 while rows are read: 500 rows are told as (500, 0), and page 3
    // of the layout after them as (500, 3).
    emit progressed(rowsRead, reading ? 0 : pagesLaidOut);
}

// The border between the methods that throw and the user's clicks and keys. The slots run from
// Qt's event loop, which exceptions must not cross, so they are shown as messages here.
void ReportViewer::runCommand(const std::function<void()>& command) {
    // A command of the user's: its error is shown, the viewer stays as it is.
    const LibraryCodeScope library;
    try {
        command();
    } catch (const Error& e) {
        showErrorMessage(e.message());
    } catch (const std::exception& e) {
        showErrorMessage(QString::fromLocal8Bit(e.what()));
    }
}

void ReportViewer::refreshCommand() {
    runCommand([this] { ViewReport(); });
}

void ReportViewer::printCommand() {
    runCommand([this] { printReport(); });
}

void ReportViewer::exportCommand() {
    runCommand([this] { exportReport(); });
}

void ReportViewer::saveAsCommand() {
    runCommand([this] { saveAs(); });
}

// Offers the report's title as a PDF name in the home folder; the name chosen decides the format
// in exportTo. With nothing to save it returns without a message.
void ReportViewer::saveAs() {
    ViewerPane* pane = currentPane();
    if (building_ || !source_ || !pane || pane->pageCount() == 0) return;
    const QString proposed = QDir::home().filePath(source_->title() + QStringLiteral(".pdf"));
    const QString chosen = chooseExportFile ? chooseExportFile(proposed) : windows::askSaveFile(this, proposed);
    // An empty name means the choice was cancelled, and the test for it comes first so that no
    // question about replacing is asked then.
    if (chosen.isEmpty() || !windows::confirmReplace(this, chosen)) return;
    exportTo(chosen);
}

void ReportViewer::firstPage() {
    goToPage(1);
}
void ReportViewer::previousPage() {
    if (ViewerPane* pane = currentPane()) goToPage(pane->currentPage() - 1);
}
void ReportViewer::nextPage() {
    if (ViewerPane* pane = currentPane()) goToPage(pane->currentPage() + 1);
}
void ReportViewer::lastPage() {
    if (ViewerPane* pane = currentPane()) goToPage(pane->pageCount());
}
void ReportViewer::goToPage(int page) {
    if (ViewerPane* pane = currentPane()) pane->goToPage(page);
}

void ReportViewer::zoomWholePage() {
    if (ViewerPane* pane = currentPane()) pane->setZoomMode(ViewerPane::ZoomMode::WholePage);
    updateControls();
}
void ReportViewer::zoomPageWidth() {
    if (ViewerPane* pane = currentPane()) pane->setZoomMode(ViewerPane::ZoomMode::PageWidth);
    updateControls();
}
void ReportViewer::zoomPercent(int percent) {
    if (ViewerPane* pane = currentPane()) pane->setZoomMode(ViewerPane::ZoomMode::Percent, percent);
    updateControls();
}

bool ReportViewer::findNext(const QString& text) {
    // The second argument of the call in findPrevious turns the search backwards; here it is left
    // out. Without a current pane the answer is false and the controls are not asked.
    return currentPane() && controls_->find(text);
}

bool ReportViewer::findPrevious(const QString& text) {
    return currentPane() && controls_->find(text, true);
}

void ReportViewer::onSearched(const QString& text, bool found, int page) {
    if (ViewerPane* pane = currentPane())
        pane->status = found ? QStringLiteral("“%1”在第 %2 页").arg(text).arg(page)
                             : QStringLiteral("找不到“%1”").arg(text);
    // Copies the status just written to the pane into the line under the pages, so the pane has to
    // be changed first.
    updateControls();
}

// Prints the main report whichever tab is in front, and tells the user so in the dialog's note.
// The two notes are independent: a drill-down tab in front of a stopped main report gets both, on
// separate lines.
void ReportViewer::printReport() {
    if (building_ || !source_) return;
    // The pages are those of the whole report, whichever tab is shown.
    windows::PrintDialog dialog(main_->pageCount(), this);
    QStringList notes;
    if (main_->stopped) {
        // The view holds only the pages laid out before the stop; the print lays the whole report out.
        dialog.setAllPagesText(QStringLiteral("全部(整份报表,重新排版)"));
        notes << QStringLiteral(
                     "排版已停止,预览中只有前 %1 页:“全部”打印整份报表的所有页,页码只能在这 %1 页中选")
                     .arg(main_->pageCount());
    }
    if (currentPane() != main_)
        notes << QStringLiteral("打印的是整份报表%1,不只是页签“%2”中的页")
                     .arg(main_->stopped ? QString() : QStringLiteral("(共 %1 页)").arg(main_->pageCount()))
                     .arg(tabs_->tabText(tabs_->currentIndex()));
    dialog.setNote(notes.join(u'\n'));
    if (dialog.exec() != QDialog::Accepted) return;
    const std::shared_ptr<ViewerSource> source = source_;
    // All pages are all the report's, however many the print's generation gives.
    source->print(dialog.copies(), dialog.collated(), dialog.firstPage(),
                  dialog.allPages() ? 0 : dialog.lastPage());
}

void ReportViewer::exportReport() {
    ViewerPane* pane = currentPane();
    if (building_ || !source_ || !pane || pane->pageCount() == 0) return;
    const QString proposed = QDir::home().filePath(source_->title() + QStringLiteral(".pdf"));
    // When chooseExportFile is set, it stands in for the dialog, and an empty answer cancels.
    if (chooseExportFile) {
        const QString chosen = chooseExportFile(proposed);
        if (!chosen.isEmpty()) exportTo(chosen);
        return;
    }
    QFileDialog dialog(this, QStringLiteral("导出为 PDF 文件"), proposed, QStringLiteral("PDF 文件 (*.pdf)"));
    dialog.setObjectName(QStringLiteral("exportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an ending gets this one: "sales" is saved as "sales.pdf".
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // Qt's own dialog: the same on every desktop, and no desktop portal to wait for.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    exportTo(dialog.selectedFiles().constFirst());
}

// Writes the current tab's pages, taking the format from the file name: a spreadsheet if
// sheetFormatOf knows the name, else a PDF. Having no pages is an error here, while the menu
// commands have already returned quietly in that case.
void ReportViewer::exportTo(const QString& pdfPath) {
    ViewerPane* pane = currentPane();
    if (!pane || !pane->pages() || pane->pageCount() == 0) throw Error(QStringLiteral("没有可导出的页"));
    const engine::StoredDocument& pages = *pane->pages();
    const QString title = source_ ? source_->title() : QString();
    // Through the same file writing as a print to that file: whole or not at all; the pages read
    // back from the store one at a time. A spreadsheet's columns are the report's controls'.
    const auto pageAt = [&pages](int index) { return pages.store.page(index); };
    if (render::sheetFormatOf(pdfPath)) {
        // A spreadsheet needs the report's layout for its columns, which a source may not have; a
        // PDF needs only the pages.
        const engine::Report* layout = source_ ? source_->layout() : nullptr;
        if (!layout) throw Error(QStringLiteral("这个报表只能存为 PDF 文件"));
        delivery::savePages(pdfPath, *layout, pages.frame, pages.pageCount(), pageAt, title);
        return;
    }
    delivery::deliverPages({delivery::PrintDestination::Kind::PdfFile, pdfPath, false}, pages.frame,
                           pages.pageCount(), pageAt, title);
}

void ReportViewer::closeCurrentTab() {
    const int index = tabs_->currentIndex();
    // Index 0 is the main report, which stays open, and -1 means there is no tab. During a build
    // tabs are kept, as the one in front may be the one being filled.
    if (index <= 0 || building_) return;
    QWidget* tab = tabs_->widget(index);
    // Removing the current tab makes another one current, and showPane then moves the shared
    // controls to it. This happens before the delete, so they no longer point at the pane's view
    // when it goes.
    tabs_->removeTab(index);
    delete tab;
}

// The index is the group's place in the current pane's list, the same number fillGroupTree stores
// in the tree; one outside the list is ignored.
void ReportViewer::showGroup(int groupIndex) {
    ViewerPane* pane = currentPane();
    if (!pane || !pane->pages() || groupIndex < 0 || groupIndex >= int(pane->pages()->frame.groups.size())) return;
    pane->goToPage(pane->pages()->frame.groups[size_t(groupIndex)].page);
}

// Opens a group's rows as a report in a new tab and returns when it is built. False means nothing
// was opened; true also covers a generation that was stopped. If the build fails, its error passes
// on and the tab stays, showing the message.
bool ReportViewer::drillDown(int groupIndex) {
    ViewerPane* from = currentPane();
    if (!EnableDrillDown() || building_ || !from || !from->pages() || groupIndex < 0 ||
        groupIndex >= int(from->pages()->frame.groups.size()))
        return false;
    const ViewerGroup group = from->pages()->frame.groups[size_t(groupIndex)];
    ViewerPane* pane = newPane();
    const std::function<bool(int)> outer = from->rowFilter;
    // Filters nest. For a group of rows 20 to 30 opened from a tab limited to rows 10 to 50, row
    // 25 passes both tests and row 31 fails the first. The outer filter is captured by value, so
    // the new tab does not depend on the one it came from.
    pane->rowFilter = [outer, first = group.firstRow, last = group.lastRow](int row) {
        return row >= first && row <= last && (!outer || outer(row));
    };
    pane->pageView()->setPageLayout(from->pageView()->pageLayout());
    pane->setZoomMode(from->zoomMode(), from->zoomPercent());
    // The tab is brought to the front before the build, so the progress, thumbnails and page
    // controls follow the new pane while it fills.
    tabs_->setCurrentIndex(tabs_->addTab(pane, group.value.isEmpty() ? QStringLiteral("(空)") : group.value));
    build(pane);
    return true;
}

void ReportViewer::onGroupActivated(QTreeWidgetItem* item, bool open) {
    const int index = item->data(0, Qt::UserRole).toInt();
    // Opening a group can fail, and this is called from a signal, so the error is shown by
    // runCommand; going to the group's page needs no generation.
    if (open)
        runCommand([this, index] { drillDown(index); });
    else
        showGroup(index);
}

// Turns the flat list of groups into a tree with a stack in which open[n] is the latest item at
// level n. For levels 0, 1, 1, 0 the two inner groups go under the first, and the last starts a
// new top item.
void ReportViewer::fillGroupTree() {
    groupTree_->clear();
    ViewerPane* pane = currentPane();
    if (!pane || !pane->pages()) return;
    // Each group under the nearest group one level out before it.
    std::vector<QTreeWidgetItem*> open;
    const auto& groups = pane->pages()->frame.groups;
    for (size_t i = 0; i < groups.size(); ++i) {
        const ViewerGroup& g = groups[i];
        const int level = qMax(0, g.level);
        while (int(open.size()) > level) open.pop_back();
        auto* item = open.empty() ? new QTreeWidgetItem(groupTree_) : new QTreeWidgetItem(open.back());
        item->setText(0, g.value.isEmpty() ? QStringLiteral("(空)") : g.value);
        item->setToolTip(0, QStringLiteral("第 %1 页").arg(g.page));
        // The index into the pane's groups, which onGroupActivated reads back to find the group.
        // The tree is therefore filled again whenever the pane or its pages change.
        item->setData(0, Qt::UserRole, int(i));
        // An item that skips a level is not put on the stack. After level 0, a level 2 goes under
        // it without being kept, so a level 1 that follows also goes under the level 0 item.
        if (int(open.size()) == level) open.push_back(item);
    }
    groupTree_->expandToDepth(0);
}

void ReportViewer::showContextMenu(const QPoint& globalPos) {
    if (!EnablePopupMenu()) return;
    QMenu menu(this);
    // A "|" only notes that a separator is due; it is drawn just before the next entry that is
    // really added. Hidden groups thus leave no double separators, and none stands first or last
    // in the menu.
    bool separate = false;
    // The same table as the toolbar: the entries shown, in its order, and the zoom submenu.
    static const char* const kMenu[] = {
        "print",        "refresh",  "export",    "saveAs",       "closeTab",     "groupTreeToggle",
        "thumbnails",   "|",        "firstPage", "previousPage", "nextPage",
        "lastPage",     "|",        "zoom",      "continuous",   "|",
        "findPrevious", "findNext", "|",         "stop",         "resume"};
    // An entry has to be named in kMenu to appear in the pop-up menu, and command() must be able
    // to find it by that name.
    for (const char* name : kMenu) {
        if (qstrcmp(name, "|") == 0) {
            separate = true;
            continue;
        }
        auto addSeparator = [&] {
            if (separate && !menu.isEmpty()) menu.addSeparator();
            separate = false;
        };
        if (qstrcmp(name, "zoom") == 0) {
            if (!EnableZoomControl()) continue;
            addSeparator();
            controls_->addZoomMenu(&menu);
            continue;
        }
        QAction* action = command(name);
        // Visibility comes from applySettings, so a command switched off by its setting is missing
        // here too, while one that is merely disabled stays in the menu greyed out.
        if (!action || !action->isVisible()) continue;
        // Find is offered once there is something to find.
        if ((qstrcmp(name, "findNext") == 0 || qstrcmp(name, "findPrevious") == 0) &&
            controls_->searchBox()->text().isEmpty())
            continue;
        addSeparator();
        menu.addAction(action);
    }
    if (!menu.isEmpty()) menu.exec(globalPos);
}

// Brings all widgets in line with settings_ and the thumbnails toggle. It works from the full
// state and not from what changed, so it can be called at any time and repeatedly.
void ReportViewer::applySettings() {
    toolbar_->setVisible(DisplayToolbar() && EnableToolbar());
    for (const auto& [action, shownBy] : governed_)
        action->setVisible(shownBy == kAlways || setting(Setting(shownBy)));
    QAction* treeToggle = command("groupTreeToggle");
    treeToggle->setChecked(DisplayGroupTree());
    const bool tree = DisplayGroupTree() && EnableGroupTree();
    const bool strip = controls_->action("thumbnails")->isChecked();
    progress_->setVisible(setting(Setting(progressShownBy_)));
    groupTree_->setVisible(tree);
    thumbnails_->setVisible(strip);
    // The side panel goes when both of its parts are hidden, which gives its width to the pages.
    side_->setVisible(tree || strip);
    tabs_->tabBar()->setVisible(DisplayTabs());
    setFrameStyle(DisplayBorder() ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
    for (int i = 0; i < tabs_->count(); ++i)
        if (auto* pane = qobject_cast<ViewerPane*>(tabs_->widget(i)))
            pane->setBackgroundEdge(DisplayBackgroundEdge());
}

// Sets each command from the current state, so it has to be called after building_, the tab, the
// pages or a pane's status change. Printing depends on the main report's pages, saving and
// exporting on those of the tab in front.
void ReportViewer::updateControls() {
    ViewerPane* pane = currentPane();
    controls_->update();
    command("print")->setEnabled(!building_ && source_ && main_->pageCount() > 0);
    command("refresh")->setEnabled(!building_ && source_);
    const bool savable = !building_ && pane && pane->pageCount() > 0 && pane->pages();
    command("export")->setEnabled(savable);
    command("saveAs")->setEnabled(savable);
    command("closeTab")->setEnabled(!building_ && tabs_->currentIndex() > 0);
    command("stop")->setEnabled(building_);
    command("resume")->setEnabled(!building_ && pane && pane->stopped && source_);
    // The line shows what is stored in the current pane, so each tab keeps its own status and text
    // set only on the label is lost at the next call.
    progress_->setText(pane ? pane->status : QString());
}

}  // namespace ostrivan::viewer
