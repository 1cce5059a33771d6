#pragma once

#include <QScrollArea>
#include <QString>

#include <functional>
#include <memory>

#include "output/PreviewWindow.h"
#include "runtime/viewer/ViewerSource.h"

namespace ostrivan::output {
class PreviewPageView;
}

namespace ostrivan::viewer {

// One view of a report in the viewer: the main report or a drill-down tab. Shows one page at a
// time at a zoom, pages through it and finds texts in it.
class ViewerPane : public QScrollArea {
    Q_OBJECT

public:
    enum class ZoomMode { WholePage, PageWidth, Percent };

    explicit ViewerPane(QWidget* parent = nullptr);
    ~ViewerPane() override;

    // The pages to show; the current page is kept when it still exists.
    void setPages(std::shared_ptr<const engine::Document> pages);
    const engine::Document* pages() const { return pages_.get(); }
    // A text in place of the pages (a view that could not be built).
    void showMessage(const QString& text);
    QString message() const { return message_; }

    // The master rows this view is limited to (a drill-down); empty for the whole report.
    std::function<bool(int)> rowFilter;

    int pageCount() const;
    int currentPage() const;  // 1-based; 0 without pages
    void goToPage(int page);  // clamped to the pages there are

    void setZoomMode(ZoomMode mode, int percent = 100);
    ZoomMode zoomMode() const { return mode_; }
    int zoomPercent() const { return percent_; }
    double zoom() const;  // 1.0 = real size

    // The next place after the last one found where `text` occurs (without regard to case),
    // through the following pages and round again from the first; marks it and shows its page.
    bool findNext(const QString& text);
    QRectF foundBoxMm() const;  // on the current page; empty when nothing is marked

    // The grey edge around the page.
    void setBackgroundEdge(bool on);

    output::PreviewPageView* pageView() const { return view_; }

signals:
    void currentPageChanged(int page);
    void contextMenuRequested(const QPoint& globalPos);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Match {
        int page = -1;  // 0-based
        int item = -1;
        int line = -1;
    };
    void applyZoom();
    void showPage(int index);

    std::shared_ptr<const engine::Document> pages_;
    output::PreviewPages preview_;
    output::PreviewPageView* view_ = nullptr;
    QString message_;
    int current_ = 0;
    ZoomMode mode_ = ZoomMode::WholePage;
    int percent_ = 100;
    QString searched_;
    Match match_;
};

}  // namespace ostrivan::viewer
