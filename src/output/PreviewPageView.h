#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "output/PreviewWindow.h"

namespace ostrivan::output {

// Shows one page of a PreviewPages at a zoom, on a grey desk. The page is rendered into an image
// whose dots-per-metre give the painter's device its dpi, and kept until page or zoom change.
// Both preview windows (the built-in route's and the template viewer) show their pages with it.
class PreviewPageView : public QWidget {
public:
    explicit PreviewPageView(QWidget* parent = nullptr);

    void setPages(const PreviewPages* pages);  // not owned; nullptr shows nothing
    void setPage(int pageIndex);
    void setZoom(double zoom);  // 1.0 = the page's real size on this screen
    double zoom() const { return zoom_; }
    // Screen pixels per inch at zoom 1.0.
    double screenDpi() const;
    QSize pageSizePixels() const;  // at the current zoom, in device-independent pixels
    // The zoom at which the page fills `width` (or fits `area`) with the desk margin around it;
    // 0 when there is no page size or no room.
    double zoomToFitWidth(int width) const;
    double zoomToFitPage(QSize area) const;
    // The grey edge around the page, in pixels (0: the page alone).
    void setDeskMargin(int margin);
    int deskMargin() const { return deskMargin_; }
    // A box of the page, in millimetres from its top-left corner, marked over the page (a found
    // text); an empty box marks nothing. highlightRect() is where it is on the widget.
    void setHighlight(const QRectF& boxMm);
    QRectF highlight() const { return highlightMm_; }
    QRect highlightRect() const;
    // What shows in place of a page when there is none ("没有页面" unless set).
    void setEmptyText(const QString& text);
    QString emptyText() const { return emptyText_; }
    // What the last render showed instead of the page when painting failed; empty otherwise.
    QString renderError() const { return renderError_; }
    void invalidate();

    QSize sizeHint() const override;
    static QColor deskColor() { return QColor(128, 128, 128); }
    static constexpr int kDefaultDeskMargin = 16;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    const PreviewPages* pages_ = nullptr;
    int page_ = 0;
    double zoom_ = 1.0;
    QImage image_;
    bool imageValid_ = false;
    QString renderError_;
    int deskMargin_ = kDefaultDeskMargin;
    QRectF highlightMm_;
    QString emptyText_;
};

}  // namespace ostrivan::output
