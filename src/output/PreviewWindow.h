#pragma once

#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QPainter;
class QScrollArea;

namespace ostrivan::output {

class PreviewPageView;

// What the preview shows. `paintPage` draws page `pageIndex` (0-based) with its top-left corner
// at the painter's origin, in device pixels: the device's logicalDpiX()/logicalDpiY() say how
// many pixels make an inch, so a length of L mm is L * dpi / 25.4 pixels. Point-sized fonts
// already follow the device's dpi. The painter starts white, untransformed, unclipped.
struct PreviewPages {
    int pageCount = 0;
    QSizeF pageSizeMm;
    std::function<void(QPainter& painter, int pageIndex)> paintPage;
};

// The print preview window: one page at a time, navigation, zoom, and a print command. Not
// modal: showAndWait() keeps the caller's windows responsive while it waits for the user.
class PreviewWindow : public QWidget {
    Q_OBJECT

public:
    explicit PreviewWindow(const QString& title, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    void setPages(PreviewPages pages);
    // Run by the print command (button, Ctrl+P). An error it raises is shown in an error message
    // box and the window stays open; it may hand the window new pages with setPages().
    void setPrintHandler(std::function<void()> handler);

    // Shows the window in normal state and returns once it is closed. Throws ostrivan::Error,
    // before anything is shown, when no window can be shown (no display).
    void showAndWait();

    int pageCount() const;
    int currentPage() const;  // 1-based; 0 when there are no pages
    double zoom() const;      // 1.0 = real size
    QString pageLabelText() const;
    QAction* printAction() const { return printAction_; }
    PreviewPageView* pageView() const { return view_; }

public slots:
    void goToPage(int page);  // 1-based, clamped to the pages there are
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();
    void zoomFitWidth();
    void zoomActualSize();
    void zoomIn();
    void zoomOut();
    void triggerPrint();

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setZoom(double zoom, bool fitWidth);
    void updateControls();

    PreviewPages pages_;
    std::function<void()> printHandler_;
    int current_ = 0;  // 0-based index
    bool fitWidth_ = true;
    bool printing_ = false;
    PreviewPageView* view_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QAction* printAction_ = nullptr;
    QAction* firstAction_ = nullptr;
    QAction* previousAction_ = nullptr;
    QAction* nextAction_ = nullptr;
    QAction* lastAction_ = nullptr;
};

}  // namespace ostrivan::output
