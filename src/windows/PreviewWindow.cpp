// SPDX-License-Identifier: Apache-2.0
#include "windows/PreviewWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QComboBox>
#include <QEventLoop>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <exception>

#include "app/Application.h"
#include "app/Error.h"
#include "app/ErrorDisplay.h"
#include "app/RunningCode.h"
#include "delivery/PrintDestination.h"
#include "ui_PreviewWindow.h"
#include "windows/NativeWindowWatch.h"
#include "windows/PreviewControls.h"
#include "windows/PreviewPageView.h"
#include "windows/PrintDialog.h"
#include "windows/SaveFileDialog.h"
#include "windows/ViewMemory.h"

namespace ostrivan::windows {

namespace {

// The toolbar, in order: a command by its action's name, a widget by "#name", "|" a separator.
const char* const kToolbar[] = {
    "print",      "saveAs", "|", "firstPage",  "previousPage", "#pageBox", "#pageLabel", "nextPage",
    "lastPage",   "|", "#zoomBox",   "zoomOut",      "zoomIn",   "|",          "continuous",
    "thumbnails", "|", "#searchBox", "findPrevious", "findNext", "|",          "close",
};
// The pop-up menu, in the same terms ("zoom": the zoom submenu).
const char* const kMenu[] = {
    "print",      "saveAs",     "|",          "firstPage", "previousPage", "nextPage", "lastPage",     "|", "zoom",
    "continuous", "thumbnails", "|",         "find",         "findNext", "findPrevious", "|", "close",
};

// Returns the memory kept under the one key "preview". Each preview window reads it while being
// built and writes to it as the user changes things, so a later window starts as the last one was
// left.
ViewMemory& memory() {
    return ViewMemory::of("preview");
}

}  // namespace

// The order matters: the three own actions and controls_ must exist before the toolbar is filled,
// because action() hands out the former and asks controls_ for the rest. Remembered settings are
// put into the view before the connections that record changes are made.
PreviewWindow::PreviewWindow(const QString& title, QWidget* parent) : QWidget(parent, Qt::Window) {
    // The layout: the toolbar, the thumbnails beside the pages, the status line.
    Ui::PreviewWindow form;
    // setupUi() makes the widgets children of this window; the form itself only carries the
    // pointers and ends with the constructor, so those needed later are copied into members.
    form.setupUi(this);
    setWindowTitle(title);
    toolbar_ = form.toolbar;
    splitter_ = form.splitter;
    thumbnails_ = form.thumbnails;
    view_ = form.pages;
    status_ = form.status;

    controls_ = new PreviewControls(this);
    printAction_ = new QAction(QStringLiteral("打印"), this);
    printAction_->setObjectName(QStringLiteral("print"));
    printAction_->setShortcut(QKeySequence::Print);
    printAction_->setToolTip(QStringLiteral("打印 (Ctrl+P)"));
    connect(printAction_, &QAction::triggered, this, &PreviewWindow::triggerPrint);
    saveAction_ = new QAction(QStringLiteral("另存为"), this);
    saveAction_->setObjectName(QStringLiteral("saveAs"));
    saveAction_->setShortcut(QKeySequence::Save);
    saveAction_->setToolTip(QStringLiteral("另存为 PDF、Excel 或 CSV 文件 (Ctrl+S)"));
    // Stays disabled until setSaveHandler() brings something that can save.
    saveAction_->setEnabled(false);
    connect(saveAction_, &QAction::triggered, this, &PreviewWindow::triggerSaveAs);
    closeAction_ = new QAction(QStringLiteral("关闭"), this);
    closeAction_->setObjectName(QStringLiteral("close"));
    // Ctrl+W on every desktop, whatever the platform's own close keys are.
    QList<QKeySequence> closeKeys{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    // The platform's list may hold Ctrl+W already, so each key is added once: Ctrl+W and Ctrl+F4
    // from the platform would give Esc, Ctrl+W, Ctrl+F4.
    for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Close))
        if (!closeKeys.contains(keys)) closeKeys << keys;
    closeAction_->setShortcuts(closeKeys);
    closeAction_->setToolTip(QStringLiteral("关闭 (Esc, Ctrl+W)"));
    connect(closeAction_, &QAction::triggered, this, &QWidget::close);
    // Adding the actions to the window itself makes their shortcuts work wherever the focus is in
    // it, whether or not a toolbar button for them can be seen.
    for (QAction* a : {printAction_, saveAction_, closeAction_}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }

    toolbar_->setIconSize(QSize(16, 16));
    // An entry that is neither a separator nor one of the four "#" widgets is taken as an action's
    // name, so a new name in the table must be known to action().
    for (const char* entry : kToolbar) {
        const QLatin1String name(entry);
        if (name == QLatin1String("|"))
            toolbar_->addSeparator();
        else if (name == QLatin1String("#pageBox"))
            toolbar_->addWidget(controls_->pageBox());
        else if (name == QLatin1String("#pageLabel"))
            toolbar_->addWidget(controls_->pageLabel());
        else if (name == QLatin1String("#zoomBox"))
            toolbar_->addWidget(controls_->zoomBox());
        else if (name == QLatin1String("#searchBox"))
            toolbar_->addWidget(controls_->searchBox());
        else
            toolbar_->addAction(action(entry));
    }

    thumbnails_->setThumbnailStrip(true);
    // Extra width goes to the pages alone; the thumbnails keep theirs when the window is widened.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({160, 740});
    status_->setContentsMargins(6, 2, 6, 2);

    controls_->setView(view_, nullptr);
    // A click on the strip only moves the main view. The strip's frame follows when the view
    // reports its new current page, so the view decides which page is current.
    connect(thumbnails_, &PreviewPageView::pageClicked, view_, &PreviewPageView::goToPage);
    connect(view_, &PreviewPageView::currentPageChanged, thumbnails_, &PreviewPageView::setMarkedPage);
    connect(view_, &PreviewPageView::contextMenuRequested, this, &PreviewWindow::showContextMenu);
    connect(controls_, &PreviewControls::thumbnailsToggled, this, &PreviewWindow::showThumbnails);
    connect(controls_, &PreviewControls::searched, this, [this](const QString& text, bool found, int page) {
        status_->setText(found ? QStringLiteral("“%1”在第 %2 页").arg(text).arg(page)
                               : QStringLiteral("找不到“%1”").arg(text));
    });
    // The zoom and layout the user chose last time in this kind of window.
    memory().applyTo(*view_);
    controls_->action("continuous")->setChecked(view_->pageLayout() == PreviewPageView::Layout::Continuous);
    controls_->action("thumbnails")->setChecked(memory().thumbnails);
    // Called directly as well, because setChecked() emits toggled() only on a change: with an
    // action already unchecked and false remembered, no signal would come to hide the strip.
    showThumbnails(memory().thumbnails);
    auto rememberZoom = [this] { memory().remember(*view_); };
    // Connected only now, so that restoring the remembered zoom and layout above does not write
    // them back.
    connect(view_, &PreviewPageView::zoomChanged, this, rememberZoom);
    connect(controls_->action("continuous"), &QAction::toggled, this, rememberZoom);
    // Where the user left the last one; the first time the .ui file's size, widened to the toolbar
    // (whose width the fonts decide), so no command hides behind its » button.
    if (!memory().placeWindow(*this)) resize(qMax(width(), toolbar_->sizeHint().width()), height());

    view_->setFocus();
}

PreviewWindow::~PreviewWindow() = default;

// The window's own three names come first and everything else is looked up in controls_. The text
// is compared, not the pointer.
QAction* PreviewWindow::action(const char* name) const {
    if (qstrcmp(name, "print") == 0) return printAction_;
    if (qstrcmp(name, "saveAs") == 0) return saveAction_;
    if (qstrcmp(name, "close") == 0) return closeAction_;
    return controls_->action(name);
}

// Takes over a finished set of pages and ends the state showLaidOut() began. Both views and the
// controls hold the address of pages_, which never changes; its content does, so they are told
// again after each replacement.
void PreviewWindow::setPages(PreviewPages pages) {
    if (layingOut_) {
        layingOut_ = false;
        status_->clear();
        printAction_->setEnabled(!printing_);
        saveAction_->setEnabled(!printing_ && bool(saveHandler_));
    }
    pages_ = std::move(pages);
    view_->setPages(&pages_);
    thumbnails_->setPages(&pages_);
    // Set directly, since the view may keep its current page and then has no change to report.
    thumbnails_->setMarkedPage(view_->currentPage());
    controls_->setPages(&pages_);
    controls_->update();
}

// May be called many times during one layout; only the first call locks printing and saving, and
// setPages() unlocks them. The count is changed inside pages_, which the views see through the
// pointer an earlier setPages() gave them.
void PreviewWindow::showLaidOut(int finishedPages, const QString& progress) {
    if (!layingOut_) {
        layingOut_ = true;
        // A print now would start a generation inside this one; a save would save part of the pages.
        printAction_->setEnabled(false);
        saveAction_->setEnabled(false);
    }
    status_->setText(progress);
    // With 12 pages shown and 12 reported only the status text changes; 15 reported goes on to
    // extend the views.
    if (finishedPages == pages_.pageCount) return;
    pages_.pageCount = finishedPages;
    view_->pagesAdded();
    thumbnails_->pagesAdded();
    thumbnails_->setMarkedPage(view_->currentPage());
    controls_->update();
}

// Until a handler is set, triggerPrint() and print() return without doing anything.
void PreviewWindow::setPrintHandler(std::function<void(const delivery::PrintChoice&)> handler) {
    printHandler_ = std::move(handler);
}

// Also serves a window that is already open: showNormal() brings it back if minimised, and it is
// then raised. A maximised window takes the other branch because showNormal() would undo that
// state.
void PreviewWindow::open() {
    requireWindows(QStringLiteral("打印预览窗口“%1”").arg(windowTitle()));
    if (windowState() & Qt::WindowMaximized)
        show();  // maximised as the last one was left
    else
        showNormal();
    raise();
    activateWindow();
}

// Blocks in a nested event loop until closed() is emitted, by closeEvent() or by the watch on the
// native window. The connection to the local loop goes away with it on return. The window is left
// hidden, not destroyed, so it can be opened again.
void PreviewWindow::showAndWait() {
    if (!isVisible()) open();
    QEventLoop loop;
    connect(this, &PreviewWindow::closed, &loop, &QEventLoop::quit);
    // A window destroyed from outside sends no close event: it counts as closed.
    NativeWindowWatch watch(*this, [this] { emit closed(); });
    {
        const HostCodeScope host;  // the host's windows and timers go on while the user looks
        loop.exec();
    }
    // The loop also ends when the application quits; the window must not outlive the wait.
    if (isVisible()) {
        // After an ordinary close the window is hidden already and closeEvent() has stored its
        // place. Here hide() sends no close event, so the place must be stored first.
        memory().rememberPlace(*this);
        hide();
    }
}

int PreviewWindow::pageCount() const {
    return view_->pageCount();
}

int PreviewWindow::currentPage() const {
    return view_->currentPage();
}

double PreviewWindow::zoom() const {
    return view_->zoom();
}

QString PreviewWindow::pageLabelText() const {
    return controls_->pageLabel()->text();
}

QString PreviewWindow::statusText() const {
    return status_->text();
}

void PreviewWindow::goToPage(int page) {
    view_->goToPage(page);
}
void PreviewWindow::firstPage() {
    goToPage(1);
}
// No range check here or in nextPage(): on page 1 this asks for page 0, and the view clamps it.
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
    view_->setZoomMode(PreviewPageView::ZoomMode::PageWidth);
}
void PreviewWindow::zoomWholePage() {
    view_->setZoomMode(PreviewPageView::ZoomMode::WholePage);
}
void PreviewWindow::zoomActualSize() {
    view_->setZoomMode(PreviewPageView::ZoomMode::Percent, 100);
}
void PreviewWindow::zoomIn() {
    view_->zoomIn();
}
void PreviewWindow::zoomOut() {
    view_->zoomOut();
}

bool PreviewWindow::findNext(const QString& text) {
    return controls_->find(text);
}

// Writes the choice to the memory at once. The action's check mark is not touched, which is why
// the constructor sets it separately.
void PreviewWindow::showThumbnails(bool on) {
    thumbnails_->setVisible(on);
    memory().thumbnails = on;
}

// Asks for printer, range and copies, then hands them to print(). Cancelling leaves everything as
// it was.
void PreviewWindow::triggerPrint() {
    if (printing_ || layingOut_ || !printHandler_) return;
    // The choices first; the pages are those of the new generation the print makes.
    PrintDialog dialog(pageCount(), this);
    QString current;
    try {
        current = delivery::resolvePrintDestination().name;
    } catch (const Error&) {
        // No default printer: the user picks one, or the print says what is missing.
    }
    QStringList printers = delivery::printQueues();
    // Puts the default printer first without listing it twice: A, B, C with B as default becomes
    // B, A, C. A default missing from the queues is added.
    if (!current.isEmpty()) printers.removeAll(current), printers.prepend(current);
    dialog.setPrinters(printers, current);
    // The dialog runs its own event loop, so the flag refuses a second print or a save meanwhile.
    // It must be cleared again before print(), which returns at once while it is set.
    printing_ = true;
    int answer = QDialog::Rejected;
    {
        const HostCodeScope host;  // the host's windows and timers go on while the user chooses
        answer = dialog.exec();
    }
    printing_ = false;
    if (answer != QDialog::Accepted) return;
    delivery::PrintChoice choice;
    // The name is left empty when the user kept the default printer.
    choice.printer = dialog.printer() == current ? QString() : dialog.printer();
    choice.firstPage = dialog.firstPage();
    // A range up to the last page is passed as 0, not as a number, since the new generation may
    // have another page count: of 12 pages, 12 becomes 0 and 5 stays 5. qMax() makes page 1 count
    // as the end when there are no pages.
    choice.lastPage = dialog.lastPage() == qMax(1, pageCount()) ? 0 : dialog.lastPage();
    choice.copies = dialog.copies();
    choice.collated = dialog.collated();
    print(choice);
}

void PreviewWindow::print(const delivery::PrintChoice& choice) {
    // A second click while the first print still runs (its progress window lets events through)
    // would start a generation inside a generation.
    if (printing_ || layingOut_ || !printHandler_) return;
    printing_ = true;
    printAction_->setEnabled(false);
    // Errors caught here end in a message rather than reaching the caller, so the state below is
    // restored after a failed print too.
    try {
        const LibraryCodeScope library;
        printHandler_(choice);
    } catch (const Error& e) {
        showErrorMessage(e.message());
    } catch (const std::exception& e) {
        showErrorMessage(QString::fromLocal8Bit(e.what()));
    }
    printing_ = false;
    printAction_->setEnabled(!layingOut_);
    view_->invalidate();
}

// An empty handler disables the command. One set during a layout, print or save does not enable it
// yet; the end of that work does.
void PreviewWindow::setSaveHandler(std::function<void(const QString& path)> handler) {
    saveHandler_ = std::move(handler);
    saveAction_->setEnabled(bool(saveHandler_) && !layingOut_ && !printing_);
}

void PreviewWindow::triggerSaveAs() {
    if (printing_ || layingOut_ || !saveHandler_) return;
    // Proposes the title up to its first " - " in the home directory: "Invoice - Preview" gives
    // Invoice.pdf. A title without that separator is used whole.
    const QString proposed = QDir::home().filePath(windowTitle().section(QStringLiteral(" - "), 0, 0) + QStringLiteral(".pdf"));
    printing_ = true;  // no print or second save while the user chooses
    // chooseSaveFile, when set, takes the place of the dialog. An empty path means cancelled, and
    // then the question about replacing is not asked.
    const QString path = chooseSaveFile ? chooseSaveFile(proposed) : askSaveFile(this, proposed);
    const bool go = !path.isEmpty() && confirmReplace(this, path);
    printing_ = false;
    if (!go) return;
    // Set again for the saving itself, now with both actions disabled as well; printing_ thus
    // covers saves as much as prints.
    printing_ = true;
    printAction_->setEnabled(false);
    saveAction_->setEnabled(false);
    try {
        const LibraryCodeScope library;
        saveHandler_(path);
        // Reached only when the handler did not throw, so a failed save leaves the status line as
        // it was.
        status_->setText(QStringLiteral("已存为 %1").arg(path));
    } catch (const Error& e) {
        showErrorMessage(e.message());
    } catch (const std::exception& e) {
        showErrorMessage(QString::fromLocal8Bit(e.what()));
    }
    printing_ = false;
    printAction_->setEnabled(!layingOut_);
    saveAction_->setEnabled(!layingOut_ && bool(saveHandler_));
}

// Built afresh for each request, so it shows the actions' present state. The menu does not own the
// actions added to it; they outlive it.
void PreviewWindow::showContextMenu(const QPoint& globalPos) {
    QMenu menu(this);
    for (const char* entry : kMenu) {
        const QLatin1String name(entry);
        if (name == QLatin1String("|"))
            menu.addSeparator();
        else if (name == QLatin1String("zoom"))
            controls_->addZoomMenu(&menu);
        else if (QAction* a = action(entry); a && a->isVisible())
            menu.addAction(a);
    }
    menu.exec(globalPos);
}

// The base class handles the event first, and a refused close stores and reports nothing. The
// place is taken while the window is still on screen, since Qt hides it only after this returns;
// closed() then ends a waiting showAndWait().
void PreviewWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (!event->isAccepted()) return;
    memory().rememberPlace(*this);
    emit closed();
}

}  // namespace ostrivan::windows
