#include "runtime/viewer/ReportViewer.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QIntValidator>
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
#include "engine/GenerationError.h"
#include "engine/TextMeasurer.h"
#include "output/PdfDelivery.h"
#include "runtime/viewer/RuntimeReportSource.h"
#include "runtime/viewer/ViewerPane.h"
#include "runtime/viewer/ViewerPrintDialog.h"

namespace ostrivan::viewer {

namespace {

// Events are let through this often while a view is built: the stop button and the progress
// stay live, and a thousand pages are not slowed down by repainting.
constexpr qint64 kEventIntervalMs = ReportViewer::EventIntervalMs;

const char* const kSettingNames[] = {
#define OSTRIVAN_X(name) #name,
    OSTRIVAN_VIEWER_SETTINGS(OSTRIVAN_X)
#undef OSTRIVAN_X
};

struct ZoomChoice {
    const char* text;
    ViewerPane::ZoomMode mode;
    int percent;
};
const ZoomChoice kZoomChoices[] = {
    {"整页", ViewerPane::ZoomMode::WholePage, 100}, {"页宽", ViewerPane::ZoomMode::PageWidth, 100},
    {"400%", ViewerPane::ZoomMode::Percent, 400},   {"200%", ViewerPane::ZoomMode::Percent, 200},
    {"150%", ViewerPane::ZoomMode::Percent, 150},   {"100%", ViewerPane::ZoomMode::Percent, 100},
    {"75%", ViewerPane::ZoomMode::Percent, 75},     {"50%", ViewerPane::ZoomMode::Percent, 50},
    {"25%", ViewerPane::ZoomMode::Percent, 25},
};

}  // namespace

struct ReportViewer::Toolbar {
    QAction* print = nullptr;
    QAction* refresh = nullptr;
    QAction* exportPdf = nullptr;
    QAction* closeTab = nullptr;
    QAction* groupTree = nullptr;
    QAction* first = nullptr;
    QAction* previous = nullptr;
    QLineEdit* pageEdit = nullptr;
    QAction* pageEditAction = nullptr;
    QLabel* pageLabel = nullptr;
    QAction* pageLabelAction = nullptr;
    QAction* next = nullptr;
    QAction* last = nullptr;
    QComboBox* zoom = nullptr;
    QAction* zoomAction = nullptr;
    QAction* stop = nullptr;
    QLabel* progress = nullptr;
    QAction* progressAction = nullptr;
    QLineEdit* search = nullptr;
    QAction* searchAction = nullptr;
    QAction* findNext = nullptr;
};

const char* ReportViewer::settingName(Setting setting) {
    return kSettingNames[size_t(setting)];
}

ReportViewer::ReportViewer(QWidget* parent) : QFrame(parent), bar_(std::make_unique<Toolbar>()) {
    settings_.fill(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    auto add = [this](const char* name, const QString& text, auto slot) {
        QAction* action = toolbar_->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    indent_ = new QWidget(this);
    indentAction_ = toolbar_->addWidget(indent_);
    indentAction_->setVisible(false);
    Toolbar& b = *bar_;
    b.print = add("print", QStringLiteral("打印"), [this] { runCommand([this] { printReport(); }); });
    b.refresh = add("refresh", QStringLiteral("刷新"), [this] { runCommand([this] { ViewReport(); }); });
    b.exportPdf = add("export", QStringLiteral("导出"), [this] { runCommand([this] { exportReport(); }); });
    b.closeTab = add("closeTab", QStringLiteral("关闭"), [this] { closeCurrentTab(); });
    b.groupTree =
        add("groupTreeToggle", QStringLiteral("分组树"), [this](bool on) { setDisplayGroupTree(on); });
    b.groupTree->setCheckable(true);
    toolbar_->addSeparator();
    b.first = add("firstPage", QStringLiteral("首页"), [this] { firstPage(); });
    b.previous = add("previousPage", QStringLiteral("上一页"), [this] { previousPage(); });
    b.pageEdit = new QLineEdit(this);
    b.pageEdit->setObjectName(QStringLiteral("goToPage"));
    b.pageEdit->setValidator(new QIntValidator(1, 999999, b.pageEdit));
    b.pageEdit->setMaximumWidth(60);
    b.pageEdit->setToolTip(QStringLiteral("转到页"));
    // Keys go to the page, not the page box, when the window opens.
    b.pageEdit->setFocusPolicy(Qt::ClickFocus);
    connect(b.pageEdit, &QLineEdit::returnPressed, this,
            [this] { goToPage(bar_->pageEdit->text().toInt()); });
    b.pageEditAction = toolbar_->addWidget(b.pageEdit);
    b.pageLabel = new QLabel(this);
    b.pageLabel->setObjectName(QStringLiteral("pageLabel"));
    b.pageLabel->setContentsMargins(6, 0, 6, 0);
    b.pageLabelAction = toolbar_->addWidget(b.pageLabel);
    b.next = add("nextPage", QStringLiteral("下一页"), [this] { nextPage(); });
    b.last = add("lastPage", QStringLiteral("末页"), [this] { lastPage(); });
    toolbar_->addSeparator();
    b.zoom = new QComboBox(this);
    b.zoom->setObjectName(QStringLiteral("zoom"));
    for (const ZoomChoice& choice : kZoomChoices) b.zoom->addItem(QString::fromUtf8(choice.text));
    connect(b.zoom, &QComboBox::activated, this, [this](int index) {
        const ZoomChoice& choice = kZoomChoices[index];
        if (ViewerPane* pane = currentPane()) pane->setZoomMode(choice.mode, choice.percent);
    });
    b.zoomAction = toolbar_->addWidget(b.zoom);
    toolbar_->addSeparator();
    b.stop = add("stop", QStringLiteral("停止"), [this] { stop(); });
    b.progress = new QLabel(this);
    b.progress->setObjectName(QStringLiteral("progress"));
    b.progress->setContentsMargins(6, 0, 6, 0);
    b.progress->setMinimumWidth(180);
    b.progressAction = toolbar_->addWidget(b.progress);
    toolbar_->addSeparator();
    b.search = new QLineEdit(this);
    b.search->setObjectName(QStringLiteral("searchText"));
    b.search->setPlaceholderText(QStringLiteral("查找文字"));
    b.search->setMaximumWidth(160);
    connect(b.search, &QLineEdit::returnPressed, this, [this] { findNext(bar_->search->text()); });
    b.searchAction = toolbar_->addWidget(b.search);
    b.findNext = add("findNext", QStringLiteral("查找下一个"), [this] { findNext(bar_->search->text()); });
    const std::pair<QAction*, QKeySequence> keys[] = {
        {b.print, QKeySequence::Print},
        {b.first, QKeySequence(Qt::CTRL | Qt::Key_Home)},
        {b.previous, QKeySequence(Qt::Key_PageUp)},
        {b.next, QKeySequence(Qt::Key_PageDown)},
        {b.last, QKeySequence(Qt::CTRL | Qt::Key_End)},
        {b.findNext, QKeySequence::FindNext},
    };
    for (const auto& [action, key] : keys) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
    layout->addWidget(toolbar_);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    groupTree_ = new QTreeWidget(splitter_);
    groupTree_->setObjectName(QStringLiteral("groupTree"));
    groupTree_->setHeaderHidden(true);
    connect(groupTree_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { onGroupActivated(item, false); });
    connect(groupTree_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { onGroupActivated(item, true); });
    tabs_ = new QTabWidget(splitter_);
    tabs_->setObjectName(QStringLiteral("tabs"));
    tabs_->setDocumentMode(true);
    main_ = newPane();
    tabs_->addTab(main_, QStringLiteral("主报表"));
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        fillGroupTree();
        updateControls();
    });
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({180, 800});
    layout->addWidget(splitter_, 1);

    applySettings();
    updateControls();
}

ReportViewer::~ReportViewer() = default;

void ReportViewer::setSetting(Setting which, bool on) {
    settings_[size_t(which)] = on;
    applySettings();
    emit settingChanged(QLatin1String(settingName(which)), on);
}

void ReportViewer::setReportSource(std::shared_ptr<ViewerSource> source) {
    source_ = std::move(source);
    emit reportSourceChanged();
}

void ReportViewer::setReportSource(runtime::Report* report) {
    setReportSource(report ? std::make_shared<RuntimeReportSource>(report) : std::shared_ptr<ViewerSource>());
}

ViewerPane* ReportViewer::newPane() {
    auto* pane = new ViewerPane;
    pane->setBackgroundEdge(DisplayBackgroundEdge());
    connect(pane, &ViewerPane::currentPageChanged, this, [this] { updateControls(); });
    connect(pane, &ViewerPane::contextMenuRequested, this, &ReportViewer::showContextMenu);
    return pane;
}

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
    return status_;
}

void ReportViewer::ViewReport() {
    if (building_) {
        // A generation cannot start inside another: this one stops, then the view is built again.
        stopRequested_ = true;
        rebuildRequested_ = true;
        return;
    }
    while (tabs_->count() > 1) {
        QWidget* tab = tabs_->widget(tabs_->count() - 1);
        tabs_->removeTab(tabs_->count() - 1);
        delete tab;
    }
    build(main_);
}

void ReportViewer::stop() {
    if (building_) stopRequested_ = true;
}

void ReportViewer::build(ViewerPane* pane) {
    const std::shared_ptr<ViewerSource> source = source_;
    if (!source) {
        pane->showMessage(QStringLiteral("没有报表"));
        throw Error(QStringLiteral("报表查看器没有要显示的报表(ReportSource 没有设置)"));
    }
    const LibraryCodeScope library;
    building_ = true;
    stopRequested_ = false;
    ++generations_;
    status_ = QStringLiteral("正在读取数据");
    emit viewStarted();
    updateControls();

    QElapsedTimer sinceEvents;
    sinceEvents.start();
    int rowsRead = 0, pages = 0;
    auto tick = [&](bool reading) {
        progress(rowsRead, pages, reading);
        if (sinceEvents.elapsed() >= kEventIntervalMs) {
            const HostCodeScope host;  // the host's timers may fire in here
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
        if (stopRequested_) throw Error(QStringLiteral("已停止"));
    };
    ViewRequest request;
    request.masterRowFilter = pane->rowFilter;
    request.onRowsRead = [&](int rows) {
        rowsRead = rows;
        tick(true);
    };
    request.onPage = [&](int page) {
        pages = page;
        tick(false);
    };
    // Text is measured as for the printed pages, so the view shows what the paper will.
    const QPaintDevice& metrics = engine::measuringDevice();
    QPointer<ViewerPane> target(pane);
    QString failure;
    try {
        auto built = std::make_shared<engine::Document>(source->generate(metrics, request));
        if (target) target->setPages(built);
        status_ = QStringLiteral("共 %1 页").arg(built->pageCount());
    } catch (const engine::GenerationError& e) {
        if (stopRequested_) {
            auto partial = std::make_shared<engine::Document>(e.document());
            // The page the stop cut off before anything was placed on it would show blank.
            while (!partial->pages.empty() && partial->pages.back().items.empty()) partial->pages.pop_back();
            if (target) target->setPages(partial);
            status_ = QStringLiteral("已停止:已排 %1 页").arg(partial->pageCount());
        } else {
            failure = e.message();
        }
    } catch (const Error& e) {
        if (stopRequested_) {
            if (target) target->showMessage(QStringLiteral("已停止"));
            status_ = QStringLiteral("已停止:已读 %1 行").arg(rowsRead);
        } else {
            failure = e.message();
        }
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    if (!failure.isEmpty()) {
        if (target) target->showMessage(QStringLiteral("无法显示报表:%1").arg(failure));
        status_ = QStringLiteral("无法显示报表");
    }
    building_ = false;
    stopRequested_ = false;
    fillGroupTree();
    updateControls();
    emit viewFinished();
    if (rebuildRequested_) {
        rebuildRequested_ = false;
        QTimer::singleShot(0, this, [this] { runCommand([this] { ViewReport(); }); });
    }
    if (!failure.isEmpty()) throw Error(failure);
}

void ReportViewer::progress(int rowsRead, int pagesLaidOut, bool reading) {
    status_ = reading ? QStringLiteral("正在读取数据:已读 %1 行").arg(rowsRead)
                      : QStringLiteral("正在排版:第 %1 页(已读 %2 行)").arg(pagesLaidOut).arg(rowsRead);
    bar_->progress->setText(status_);
    emit progressed(rowsRead, reading ? 0 : pagesLaidOut);
}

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
    ViewerPane* pane = currentPane();
    if (!pane || text.isEmpty()) return false;
    bar_->search->setText(text);
    const bool found = pane->findNext(text);
    status_ = found ? QStringLiteral("“%1”在第 %2 页").arg(text).arg(pane->currentPage())
                    : QStringLiteral("找不到“%1”").arg(text);
    updateControls();
    return found;
}

void ReportViewer::printReport() {
    if (building_ || !source_) return;
    // The pages are those of the whole report, whichever tab is shown.
    ViewerPrintDialog dialog(main_->pageCount(), this);
    if (currentPane() != main_)
        dialog.setNote(QStringLiteral("打印的是整份报表(共 %1 页),不只是页签“%2”中的页")
                           .arg(main_->pageCount())
                           .arg(tabs_->tabText(tabs_->currentIndex())));
    if (dialog.exec() != QDialog::Accepted) return;
    const std::shared_ptr<ViewerSource> source = source_;
    source->print(dialog.copies(), dialog.collated(), dialog.firstPage(), dialog.lastPage());
}

void ReportViewer::exportReport() {
    ViewerPane* pane = currentPane();
    if (building_ || !source_ || !pane || pane->pageCount() == 0) return;
    const QString proposed = QDir::home().filePath(source_->title() + QStringLiteral(".pdf"));
    if (chooseExportFile) {
        const QString chosen = chooseExportFile(proposed);
        if (!chosen.isEmpty()) exportTo(chosen);
        return;
    }
    QFileDialog dialog(this, QStringLiteral("导出为 PDF 文件"), proposed, QStringLiteral("PDF 文件 (*.pdf)"));
    dialog.setObjectName(QStringLiteral("exportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // Qt's own dialog: the same on every desktop, and no desktop portal to wait for.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    exportTo(dialog.selectedFiles().constFirst());
}

void ReportViewer::exportTo(const QString& pdfPath) {
    ViewerPane* pane = currentPane();
    if (!pane || !pane->pages() || pane->pageCount() == 0) throw Error(QStringLiteral("没有可导出的页"));
    const engine::Document& document = *pane->pages();
    const QString title = source_ ? source_->title() : QString();
    // Through the same file writing as a PDF printer: whole or not at all.
    output::deliverDocument({output::PrintDestination::Kind::PdfFile, pdfPath, false}, document, title);
}

void ReportViewer::closeCurrentTab() {
    const int index = tabs_->currentIndex();
    if (index <= 0 || building_) return;
    QWidget* tab = tabs_->widget(index);
    tabs_->removeTab(index);
    delete tab;
}

void ReportViewer::showGroup(int groupIndex) {
    ViewerPane* pane = currentPane();
    if (!pane || !pane->pages() || groupIndex < 0 || groupIndex >= int(pane->pages()->groups.size())) return;
    pane->goToPage(pane->pages()->groups[size_t(groupIndex)].page);
}

bool ReportViewer::drillDown(int groupIndex) {
    ViewerPane* from = currentPane();
    if (!EnableDrillDown() || building_ || !from || !from->pages() || groupIndex < 0 ||
        groupIndex >= int(from->pages()->groups.size()))
        return false;
    const ViewerGroup group = from->pages()->groups[size_t(groupIndex)];
    ViewerPane* pane = newPane();
    const std::function<bool(int)> outer = from->rowFilter;
    pane->rowFilter = [outer, first = group.firstRow, last = group.lastRow](int row) {
        return row >= first && row <= last && (!outer || outer(row));
    };
    pane->setZoomMode(from->zoomMode(), from->zoomPercent());
    tabs_->setCurrentIndex(tabs_->addTab(pane, group.value.isEmpty() ? QStringLiteral("(空)") : group.value));
    build(pane);
    return true;
}

void ReportViewer::onGroupActivated(QTreeWidgetItem* item, bool open) {
    const int index = item->data(0, Qt::UserRole).toInt();
    if (open)
        runCommand([this, index] { drillDown(index); });
    else
        showGroup(index);
}

void ReportViewer::fillGroupTree() {
    groupTree_->clear();
    ViewerPane* pane = currentPane();
    if (!pane || !pane->pages()) return;
    // Each group under the nearest group one level out before it.
    std::vector<QTreeWidgetItem*> open;
    const auto& groups = pane->pages()->groups;
    for (size_t i = 0; i < groups.size(); ++i) {
        const ViewerGroup& g = groups[i];
        const int level = qMax(0, g.level);
        while (int(open.size()) > level) open.pop_back();
        auto* item = open.empty() ? new QTreeWidgetItem(groupTree_) : new QTreeWidgetItem(open.back());
        item->setText(0, g.value.isEmpty() ? QStringLiteral("(空)") : g.value);
        item->setToolTip(0, QStringLiteral("第 %1 页").arg(g.page));
        item->setData(0, Qt::UserRole, int(i));
        if (int(open.size()) == level) open.push_back(item);
    }
    groupTree_->expandToDepth(0);
}

void ReportViewer::showContextMenu(const QPoint& globalPos) {
    if (!EnablePopupMenu()) return;
    QMenu menu(this);
    const Toolbar& b = *bar_;
    auto addIf = [&menu](QAction* action) {
        if (action->isVisible()) menu.addAction(action);
    };
    addIf(b.print);
    addIf(b.refresh);
    addIf(b.exportPdf);
    addIf(b.closeTab);
    addIf(b.groupTree);
    if (EnableNavigationControls()) {
        menu.addSeparator();
        for (QAction* action : {b.first, b.previous, b.next, b.last}) menu.addAction(action);
    }
    if (EnableZoomControl()) {
        QMenu* zoom = menu.addMenu(QStringLiteral("缩放"));
        for (int i = 0; i < int(std::size(kZoomChoices)); ++i)
            zoom->addAction(QString::fromUtf8(kZoomChoices[i].text), this, [this, i] {
                bar_->zoom->setCurrentIndex(i);
                emit bar_->zoom->activated(i);
            });
    }
    if (EnableSearchControl() && !b.search->text().isEmpty()) {
        menu.addSeparator();
        menu.addAction(b.findNext);
    }
    addIf(b.stop);
    if (!menu.isEmpty()) menu.exec(globalPos);
}

void ReportViewer::applySettings() {
    const Toolbar& b = *bar_;
    toolbar_->setVisible(DisplayToolbar() && EnableToolbar());
    b.print->setVisible(EnablePrintButton());
    b.refresh->setVisible(EnableRefreshButton());
    b.exportPdf->setVisible(EnableExportButton());
    b.closeTab->setVisible(EnableCloseButton());
    b.groupTree->setVisible(EnableGroupTree());
    b.groupTree->setChecked(DisplayGroupTree());
    for (QAction* action : {b.first, b.previous, b.pageEditAction, b.pageLabelAction, b.next, b.last})
        action->setVisible(EnableNavigationControls());
    b.zoomAction->setVisible(EnableZoomControl());
    b.stop->setVisible(EnableStopButton());
    b.progressAction->setVisible(EnableProgressControl());
    b.searchAction->setVisible(EnableSearchControl());
    b.findNext->setVisible(EnableSearchControl());
    groupTree_->setVisible(DisplayGroupTree() && EnableGroupTree());
    tabs_->tabBar()->setVisible(DisplayTabs());
    setFrameStyle(DisplayBorder() ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
    for (int i = 0; i < tabs_->count(); ++i)
        if (auto* pane = qobject_cast<ViewerPane*>(tabs_->widget(i)))
            pane->setBackgroundEdge(DisplayBackgroundEdge());
}

void ReportViewer::updateControls() {
    const Toolbar& b = *bar_;
    ViewerPane* pane = currentPane();
    const int page = pane ? pane->currentPage() : 0;
    const int count = pane ? pane->pageCount() : 0;
    b.pageLabel->setText(QStringLiteral("第 %1 页 / 共 %2 页").arg(page).arg(count));
    if (!b.pageEdit->hasFocus()) b.pageEdit->setText(page > 0 ? QString::number(page) : QString());
    b.first->setEnabled(page > 1);
    b.previous->setEnabled(page > 1);
    b.next->setEnabled(page < count);
    b.last->setEnabled(page < count);
    b.print->setEnabled(!building_ && source_ && main_->pageCount() > 0);
    b.refresh->setEnabled(!building_ && source_);
    b.exportPdf->setEnabled(!building_ && pane && pane->pageCount() > 0);
    b.closeTab->setEnabled(!building_ && tabs_->currentIndex() > 0);
    b.stop->setEnabled(building_);
    b.progress->setText(status_);
    if (pane) {
        int index = 0;
        for (int i = 0; i < int(std::size(kZoomChoices)); ++i)
            if (kZoomChoices[i].mode == pane->zoomMode() &&
                (pane->zoomMode() != ViewerPane::ZoomMode::Percent ||
                 kZoomChoices[i].percent == pane->zoomPercent()))
                index = i;
        b.zoom->setCurrentIndex(index);
    }
}

}  // namespace ostrivan::viewer
