/*
 * Shows a set of pages in a window with a toolbar and holds the caller in a nested event loop
 * until the window closes. The page index and the fit-width mode live here, the zoom in force and
 * the rendered image in the PreviewPageView. Page moves go through goToPage and zoom changes
 * through setZoom, which keep the limits. The wait in showAndWait ends on the closed signal, sent
 * by closeEvent or by the native window watch.
 */
#include "output/PreviewWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QEventLoop>
#include <QKeySequence>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <exception>

#include "app/Application.h"
#include "app/Error.h"
#include "app/ErrorDisplay.h"
#include "app/RunningCode.h"
#include "output/NativeWindowWatch.h"
#include "output/PreviewPageView.h"

namespace ostrivan::output {

namespace {

constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 8.0;
constexpr double kZoomStep = 1.25;

}  // namespace

PreviewWindow::PreviewWindow(const QString& title, QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new QToolBar(this);
    auto addAction = [&](const QString& text, const QKeySequence& key, auto slot) {
        QAction* action = toolbar->addAction(text);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    printAction_ = addAction(QStringLiteral("打印"), QKeySequence::Print, &PreviewWindow::triggerPrint);
    toolbar->addSeparator();
    firstAction_ =
        addAction(QStringLiteral("首页"), QKeySequence(Qt::CTRL | Qt::Key_Home), &PreviewWindow::firstPage);
    previousAction_ =
        addAction(QStringLiteral("上一页"), QKeySequence(Qt::Key_PageUp), &PreviewWindow::previousPage);
    pageLabel_ = new QLabel(this);
    pageLabel_->setContentsMargins(8, 0, 8, 0);
    toolbar->addWidget(pageLabel_);
    nextAction_ =
        addAction(QStringLiteral("下一页"), QKeySequence(Qt::Key_PageDown), &PreviewWindow::nextPage);
    lastAction_ =
        addAction(QStringLiteral("末页"), QKeySequence(Qt::CTRL | Qt::Key_End), &PreviewWindow::lastPage);
    toolbar->addSeparator();
    addAction(QStringLiteral("适合宽度"), QKeySequence(), &PreviewWindow::zoomFitWidth);
    addAction(QStringLiteral("100%"), QKeySequence(Qt::CTRL | Qt::Key_0), &PreviewWindow::zoomActualSize);
    addAction(QStringLiteral("放大"), QKeySequence::ZoomIn, &PreviewWindow::zoomIn);
    addAction(QStringLiteral("缩小"), QKeySequence::ZoomOut, &PreviewWindow::zoomOut);
    toolbar->addSeparator();
    addAction(QStringLiteral("关闭"), QKeySequence(Qt::Key_Escape), &QWidget::close);
    layout->addWidget(toolbar);

    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette desk = scroll_->viewport()->palette();
    desk.setColor(QPalette::Window, PreviewPageView::deskColor());
    scroll_->viewport()->setPalette(desk);
    scroll_->viewport()->setAutoFillBackground(true);
    // Fit width follows the viewport, which gets its real size only once the window is laid out.
    scroll_->viewport()->installEventFilter(this);
    view_ = new PreviewPageView;
    scroll_->setWidget(view_);
    layout->addWidget(scroll_, 1);

    resize(900, 760);
    updateControls();
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::setPages(PreviewPages pages) {
    pages_ = std::move(pages);
    // Keeps the place when pages are replaced: index 7 with only 3 new pages becomes 2, and with
    // none it becomes 0.
    current_ = qBound(0, current_, qMax(0, pages_.pageCount - 1));
    // The view keeps this address, so pages_ is filled first; the fit in setZoom below then reads
    // the new page size through it.
    view_->setPages(&pages_);
    view_->setPage(current_);
    setZoom(view_->zoom(), fitWidth_);
    updateControls();
}

void PreviewWindow::setPrintHandler(std::function<void()> handler) {
    printHandler_ = std::move(handler);
}

void PreviewWindow::showAndWait() {
    requireWindows(QStringLiteral("打印预览窗口“%1”").arg(windowTitle()));
    QEventLoop loop;
    connect(this, &PreviewWindow::closed, &loop, &QEventLoop::quit);
    showNormal();
    raise();
    activateWindow();
    // A window destroyed from outside sends no close event: it counts as closed.
    NativeWindowWatch watch(*this, [this] { emit closed(); });
    {
        const HostCodeScope host;  // the host's windows and timers go on while the user looks
        loop.exec();
    }
    // The loop also ends when the application quits; the window must not outlive the wait.
    if (isVisible()) hide();
}

int PreviewWindow::pageCount() const {
    return qMax(0, pages_.pageCount);
}

// Counted from 1, as the label and goToPage do, while current_ counts from 0; the result 0 means
// there are no pages.
int PreviewWindow::currentPage() const {
    return pageCount() > 0 ? current_ + 1 : 0;
}

double PreviewWindow::zoom() const {
    return view_->zoom();
}

QString PreviewWindow::pageLabelText() const {
    return pageLabel_->text();
}

void PreviewWindow::goToPage(int page) {
    if (pageCount() == 0) return;
    // Of 5 pages, asking for 0 gives index 0 and asking for 9 gives index 4, so the step methods
    // need no bounds of their own.
    current_ = qBound(1, page, pageCount()) - 1;
    view_->setPage(current_);
    scroll_->verticalScrollBar()->setValue(0);
    updateControls();
}

void PreviewWindow::firstPage() {
    goToPage(1);
}
void PreviewWindow::previousPage() {
    goToPage(currentPage() - 1);
}
void PreviewWindow::nextPage() {
    goToPage(currentPage() + 1);
}
void PreviewWindow::lastPage() {
    goToPage(pageCount());
}

void PreviewWindow::zoomFitWidth() {
    setZoom(view_->zoom(), true);
}
void PreviewWindow::zoomActualSize() {
    setZoom(1.0, false);
}
void PreviewWindow::zoomIn() {
    // Steps from the zoom in force, even one found by fit width, and turns that mode off.
    setZoom(view_->zoom() * kZoomStep, false);
}
void PreviewWindow::zoomOut() {
    setZoom(view_->zoom() / kZoomStep, false);
}

// With fitWidth, the given zoom is only the fallback for when the view has no page size or no
// room.
void PreviewWindow::setZoom(double zoom, bool fitWidth) {
    fitWidth_ = fitWidth;
    if (fitWidth) {
        // A scroll bar's width is held back whether or not the bar shows, so the page still fits
        // across once it appears. With a 900 pixel viewport, a 16 pixel bar and desk margins of
        // 16, a 210 mm page at 96 dpi gets 852 / 793.7, about 1.07.
        const double fit =
            view_->zoomToFitWidth(scroll_->viewport()->width() - scroll_->verticalScrollBar()->sizeHint().width());
        if (fit > 0) zoom = fit;
    }
    view_->setZoom(qBound(kMinZoom, zoom, kMaxZoom));
}

void PreviewWindow::triggerPrint() {
    // A second click while the first print still runs (its progress window lets events through)
    // would start a generation inside a generation.
    if (printing_ || !printHandler_) return;
    printing_ = true;
    printAction_->setEnabled(false);
    // Qt does not support exceptions thrown through its event loop, so a failed print becomes a
    // message and the lines after the handlers make the action available again.
    try {
        // The click comes out of the loop that showAndWait runs as host code; the print counts as
        // the library's own until this scope ends, before a message is shown.
        const LibraryCodeScope library;
        printHandler_();
    } catch (const Error& e) {
        showErrorMessage(e.message());
    } catch (const std::exception& e) {
        showErrorMessage(QString::fromLocal8Bit(e.what()));
    }
    printing_ = false;
    printAction_->setEnabled(true);
    // After a failed print as well, the cached image is dropped and the next paint calls paintPage
    // again.
    view_->invalidate();
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // A close event that was ignored leaves the window open, so the wait must go on.
    if (event->isAccepted()) emit closed();
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize && fitWidth_)
        setZoom(view_->zoom(), true);
    return QWidget::eventFilter(watched, event);
}

// Has to run after a change of pages_ or current_. With no pages both numbers are 0, which
// disables all four page actions.
void PreviewWindow::updateControls() {
    pageLabel_->setText(QStringLiteral("第 %1 页 / 共 %2 页").arg(currentPage()).arg(pageCount()));
    firstAction_->setEnabled(currentPage() > 1);
    previousAction_->setEnabled(currentPage() > 1);
    nextAction_->setEnabled(currentPage() < pageCount());
    lastAction_->setEnabled(currentPage() < pageCount());
}

}  // namespace ostrivan::output
