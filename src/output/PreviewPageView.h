#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "output/PreviewWindow.h"

namespace ostrivan::output {

// Shows one page of a PreviewPages at a zoom, on a grey desk. The page is rendered into an image
// whose dots-per-metre give the painter's device its dpi, and kept until page or zoom change.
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
    // What the last render showed instead of the page when painting failed; empty otherwise.
    QString renderError() const { return renderError_; }
    void invalidate();

    QSize sizeHint() const override;
    static QColor deskColor() { return QColor(128, 128, 128); }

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
};

}  // namespace ostrivan::output
