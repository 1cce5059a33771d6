/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QRectF>
#include <QString>

#include <list>

#include "windows/PreviewWindow.h"

namespace ostrivan::windows {

// The page view of both preview windows (the built-in route's and the template viewer): the pages
// of a PreviewPages one below another (or one at a time) on a grey desk, at a zoom. Only the pages
// in view are rendered, each into an image whose dots-per-metre give the painter's device its dpi,
// and a few rendered pages are kept, so a report of thousands of pages scrolls like one of three.
// As a thumbnail strip it shows the same pages small, marks the current one and reports clicks.
class PreviewPageView : public QAbstractScrollArea {
    Q_OBJECT

public:
    enum class ZoomMode { WholePage, PageWidth, Percent };
    enum class Layout { Continuous, SinglePage };

    explicit PreviewPageView(QWidget* parent = nullptr);
    ~PreviewPageView() override;

    // The pages to show (not owned; nullptr shows the empty text). The current page is kept when
    // it still exists.
    void setPages(const PreviewPages* pages);
    // The pages' count grew (a view still being laid out): what is rendered stays.
    void pagesAdded();
    int pageCount() const;
    int currentPage() const;  // 1-based; 0 without pages
    void goToPage(int page);  // clamped to the pages there are; the page's top comes into view

    void setZoomMode(ZoomMode mode, int percent = 100);
    ZoomMode zoomMode() const { return mode_; }
    int zoomPercent() const { return percent_; }
    double zoom() const { return zoom_; }  // 1.0 = the page's real size on this screen
    // The next zoom step up or down from the zoom shown (a percentage from then on).
    void zoomIn();
    void zoomOut();
    static constexpr int kMinPercent = 10;
    static constexpr int kMaxPercent = 400;

    void setPageLayout(Layout layout);
    Layout pageLayout() const { return layout_; }

    // The grey edge around the pages, in pixels (0: the pages alone, on white).
    void setDeskMargin(int margin);
    int deskMargin() const { return deskMargin_; }
    static constexpr int kDefaultDeskMargin = 16;
    static QColor deskColor() { return QColor(128, 128, 128); }

    // Screen pixels per inch at zoom 1.0.
    double screenDpi() const;
    QSize pageSizePixels() const;  // one page at the current zoom, in device-independent pixels
    // Where page `index` (0-based) is on the viewport; empty when it is not laid out.
    QRect pageRect(int index) const;

    // A box of a page, in millimetres from its top-left corner, marked over the page (a found
    // text); an empty box marks nothing. highlightRect() is where it is on the viewport.
    void setHighlight(int pageIndex, const QRectF& boxMm);
    QRectF highlight() const { return highlightMm_; }
    int highlightPage() const { return highlightPage_; }
    QRect highlightRect() const;
    // Scrolls so that the marked box is in view.
    void showHighlight();

    // What shows in place of pages when there are none ("没有页面" unless set).
    void setEmptyText(const QString& text);
    QString emptyText() const { return emptyText_; }
    // What the last render showed instead of a page when painting failed; empty otherwise.
    QString renderError() const { return renderError_; }
    // Renders again (the pages changed under the same PreviewPages).
    void invalidate();
    int renderedPages() const { return int(cache_.size()); }  // images kept
    qint64 renderedBytes() const;

    // The thumbnail strip: pages fit its width, each with its number under it, the current one
    // framed; a click reports the page, keys and Ctrl+wheel are left to the window.
    void setThumbnailStrip(bool on);
    bool isThumbnailStrip() const { return thumbnails_; }
    void setMarkedPage(int page);  // 1-based; the strip frames it and scrolls it into view

    QSize sizeHint() const override;

signals:
    void currentPageChanged(int page);
    void zoomChanged(double zoom);
    void contextMenuRequested(const QPoint& globalPos);
    void pageClicked(int page);  // 1-based, on the thumbnail strip

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Rendered {
        int index;
        QRect area;  // the part of the page the image holds, in page pixels (all of it, mostly)
        QImage image;
        QString error;
    };
    void applyZoom();
    void updateScrollBars();
    int pitch() const;        // page height plus the gap to the next, in pixels
    int labelHeight() const;  // room under each thumbnail for its number
    int contentHeight() const;
    int contentWidth() const;
    int pageTop(int index) const;  // in content coordinates
    int pageAt(int contentY) const;
    void setCurrent(int index, bool scrolled);
    void followScroll();
    // The page rendered, or at a high zoom the part of it around `visible` (page pixels).
    const Rendered& rendered(int index, const QRect& visible);
    void scrollToPageTop(int index);

    const PreviewPages* pages_ = nullptr;
    int current_ = 0;  // 0-based
    int marked_ = -1;
    ZoomMode mode_ = ZoomMode::WholePage;
    int percent_ = 100;
    double zoom_ = 1.0;
    Layout layout_ = Layout::Continuous;
    int deskMargin_ = kDefaultDeskMargin;
    bool thumbnails_ = false;
    bool settingScroll_ = false;
    QRectF highlightMm_;
    int highlightPage_ = -1;
    QString emptyText_;
    QString renderError_;
    std::list<Rendered> cache_;  // most recently drawn first
    QPoint dragFrom_;
    QPoint dragScroll_;
    bool dragging_ = false;
};

}  // namespace ostrivan::windows
