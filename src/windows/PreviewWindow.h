/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "delivery/PrintChoice.h"

class QAction;
class QLabel;
class QPainter;
class QSplitter;
class QToolBar;

#include "engine/Document.h"

namespace ostrivan::windows {

class PreviewControls;
class PreviewPageView;

// What the preview shows. `paintPage` draws page `pageIndex` (0-based) with its top-left corner
// at the painter's origin, in device pixels: the device's logicalDpiX()/logicalDpiY() say how
// many pixels make an inch, so a length of L mm is L * dpi / 25.4 pixels. Point-sized fonts
// already follow the device's dpi. The painter starts white, untransformed, unclipped.
// `pageAt`, when given, gives the pages the search looks through, one at a time (it holds what
// they are kept in).
struct PreviewPages {
    int pageCount = 0;
    QSizeF pageSizeMm;
    std::function<void(QPainter& painter, int pageIndex)> paintPage;
    engine::PageAt pageAt = {};
};

// The print preview window of the built-in route: the pages one below another (or one at a time),
// thumbnails, navigation, zoom, search, a pop-up menu and a print command. Not modal: showAndWait()
// keeps the caller's windows responsive while it waits for the user.
class PreviewWindow : public QWidget {
    Q_OBJECT

public:
    explicit PreviewWindow(const QString& title, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    void setPages(PreviewPages pages);
    // Run by the print command (button, Ctrl+P) once its print dialog is confirmed. An error it
    // raises is shown in an error message box and the window stays open; it may hand the window
    // new pages with setPages().
    void setPrintHandler(std::function<void(const delivery::PrintChoice&)> handler);
    // Run by the save command (button, Ctrl+S) with the file chosen, its replacing confirmed: it
    // writes the pages there (a PDF, XLSX or CSV file by the name's suffix). An error it raises
    // is shown and the window stays open. Without one the command is hidden.
    void setSaveHandler(std::function<void(const QString& path)> handler);
    // Where the save command writes: given the proposed path, the file chosen ("" saves nothing).
    // Unset, Qt's save dialog asks; tests choose the file through it.
    std::function<QString(const QString& proposed)> chooseSaveFile;

    // While the report is still laid out: the first `finishedPages` of the pages setPages() gave
    // are finished and show, `progress` in the status line; the print command waits for the end.
    // setPages() with the whole report ends it.
    void showLaidOut(int finishedPages, const QString& progress);
    bool layingOut() const { return layingOut_; }

    // Shows the window in normal state (once the pages are there: at once). Throws
    // ostrivan::Error, before anything is shown, when no window can be shown (no display).
    void open();
    // Shows the window in normal state and returns once it is closed. Throws ostrivan::Error,
    // before anything is shown, when no window can be shown (no display).
    void showAndWait();

    // What the window shows (the pages setPages() gave).
    const PreviewPages& pages() const { return pages_; }
    int pageCount() const;
    int currentPage() const;  // 1-based; 0 when there are no pages
    double zoom() const;      // 1.0 = real size
    QString pageLabelText() const;
    QString statusText() const;
    QAction* printAction() const { return printAction_; }
    QAction* action(const char* name) const;  // the window's commands by object name
    PreviewPageView* pageView() const { return view_; }
    PreviewPageView* thumbnailView() const { return thumbnails_; }
    PreviewControls* controls() const { return controls_; }

public slots:
    void goToPage(int page);  // 1-based, clamped to the pages there are
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();
    void zoomFitWidth();
    void zoomWholePage();
    void zoomActualSize();
    void zoomIn();
    void zoomOut();
    bool findNext(const QString& text);
    // The print command: the print dialog, then the print handler with what it chose.
    void triggerPrint();
    // The print handler with `choice`, its error shown; ignored while a print runs.
    void print(const delivery::PrintChoice& choice);
    // The save command: the file chosen, the question whether to replace one that is there, then
    // the save handler; ignored while the pages are laid out or printed.
    void triggerSaveAs();

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showContextMenu(const QPoint& globalPos);
    void showThumbnails(bool on);

    PreviewPages pages_;
    std::function<void(const delivery::PrintChoice&)> printHandler_;
    std::function<void(const QString&)> saveHandler_;
    bool printing_ = false;
    bool layingOut_ = false;
    QToolBar* toolbar_ = nullptr;
    QSplitter* splitter_ = nullptr;
    PreviewPageView* view_ = nullptr;
    PreviewPageView* thumbnails_ = nullptr;
    PreviewControls* controls_ = nullptr;
    QLabel* status_ = nullptr;
    QAction* printAction_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* closeAction_ = nullptr;
};

}  // namespace ostrivan::windows
