/*
 * Draws one page of a caller-owned set as a widget of fixed size, turning millimetres into pixels
 * by screen dpi and zoom. A change of pages, page or zoom goes through invalidate, which only
 * drops the cached image and resizes; the next paintEvent has render paint the page into a new
 * image, and later repaints reuse it. Desk margin, empty text and highlight lie outside that
 * image, so changing them leaves it valid.
 */
#include "output/PreviewPageView.h"

#include <QPainter>
#include <cmath>
#include <exception>

#include "app/Error.h"

namespace ostrivan::output {

namespace {

constexpr double kMmPerInch = 25.4;

}  // namespace

PreviewPageView::PreviewPageView(QWidget* parent) : QWidget(parent), emptyText_(QStringLiteral("没有页面")) {
    // Qt then no longer clears the widget before a paint, so paintEvent has to fill the whole of
    // rect() itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Unlike setPage, this does not skip an unchanged value: the same object may hold new pages, as it
// does when PreviewWindow replaces its own.
void PreviewPageView::setPages(const PreviewPages* pages) {
    pages_ = pages;
    invalidate();
}

void PreviewPageView::setPage(int pageIndex) {
    if (pageIndex == page_) return;
    page_ = pageIndex;
    invalidate();
}

void PreviewPageView::setZoom(double zoom) {
    if (qFuzzyCompare(zoom, zoom_)) return;
    zoom_ = zoom;
    invalidate();
}

void PreviewPageView::invalidate() {
    imageValid_ = false;
    image_ = QImage();
    setFixedSize(sizeHint());
    update();
}

double PreviewPageView::screenDpi() const {
    return logicalDpiX() > 0 ? logicalDpiX() : 96.0;
}

// A page 210 mm wide at 96 dpi and zoom 1.0 gives 210 * 96 / 25.4 = 793.7, so 794 pixels; a side
// never goes below 1.
QSize PreviewPageView::pageSizePixels() const {
    if (!pages_ || pages_->pageSizeMm.isEmpty()) return {};
    const double scale = screenDpi() * zoom_ / kMmPerInch;
    return QSize(qMax(1, int(std::lround(pages_->pageSizeMm.width() * scale))),
                 qMax(1, int(std::lround(pages_->pageSizeMm.height() * scale))));
}

double PreviewPageView::zoomToFitWidth(int width) const {
    if (!pages_ || pages_->pageSizeMm.isEmpty()) return 0;
    const double room = width - 2 * deskMargin_;
    return room > 0 ? room / (pages_->pageSizeMm.width() * screenDpi() / kMmPerInch) : 0;
}

double PreviewPageView::zoomToFitPage(QSize area) const {
    if (!pages_ || pages_->pageSizeMm.isEmpty()) return 0;
    const double room = area.height() - 2 * deskMargin_;
    const double byHeight = room > 0 ? room / (pages_->pageSizeMm.height() * screenDpi() / kMmPerInch) : 0;
    const double byWidth = zoomToFitWidth(area.width());
    // Zero from either direction means no room, so the smaller zoom counts only when both are
    // positive.
    return byWidth > 0 && byHeight > 0 ? qMin(byWidth, byHeight) : 0;
}

void PreviewPageView::setDeskMargin(int margin) {
    if (margin == deskMargin_) return;
    deskMargin_ = qMax(0, margin);
    setFixedSize(sizeHint());
    update();
}

void PreviewPageView::setEmptyText(const QString& text) {
    emptyText_ = text;
    update();
}

void PreviewPageView::setHighlight(const QRectF& boxMm) {
    if (boxMm == highlightMm_) return;
    highlightMm_ = boxMm;
    update();
}

QRect PreviewPageView::highlightRect() const {
    if (highlightMm_.isEmpty()) return {};
    const double scale = screenDpi() * zoom_ / kMmPerInch;
    return QRectF(deskMargin_ + highlightMm_.x() * scale, deskMargin_ + highlightMm_.y() * scale,
                  highlightMm_.width() * scale, highlightMm_.height() * scale)
        .toAlignedRect();
}

QSize PreviewPageView::sizeHint() const {
    const QSize page = pageSizePixels();
    return page.isEmpty() ? QSize(480, 160) : page + QSize(2 * deskMargin_, 2 * deskMargin_);
}

void PreviewPageView::render() {
    // Set before the work, so that a page index out of range or a page that fails is not tried
    // again at every paint; invalidate clears it.
    imageValid_ = true;
    renderError_.clear();
    const QSize size = pageSizePixels();
    if (size.isEmpty() || !pages_ || page_ < 0 || page_ >= pages_->pageCount) return;
    // Render at the screen's real pixel density so text stays sharp on high-dpi screens.
    const double ratio = devicePixelRatioF();
    const double dpi = screenDpi() * zoom_ * ratio;
    // At a pixel ratio of 2 and zoom 1.0, a page of 794 by 605 pixels gets an image of 1588 by
    // 1210 at 192 dpi; paintEvent scales it back into the 794 by 605 target.
    image_ = QImage(QSize(int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio))),
                    QImage::Format_RGB32);
    image_.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image_.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    image_.fill(Qt::white);
    if (!pages_->paintPage) return;
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A paint event must not throw: a page that cannot be painted says so on the page itself.
    try {
        pages_->paintPage(painter, page_);
    } catch (const Error& e) {
        renderError_ = e.message();
    } catch (const std::exception& e) {
        renderError_ = QString::fromLocal8Bit(e.what());
    }
    if (!renderError_.isEmpty()) {
        // The failed page may have left a transform and half its content behind; both go, so the
        // message is laid out in plain image pixels.
        painter.resetTransform();
        image_.fill(Qt::white);
        painter.setPen(Qt::red);
        painter.drawText(image_.rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("此页无法显示:%1").arg(renderError_));
    }
}

void PreviewPageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), deskColor());
    const QSize size = pageSizePixels();
    if (!pages_ || pages_->pageCount <= 0 || size.isEmpty()) {
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
        return;
    }
    if (!imageValid_) render();
    const QRect target(QPoint(deskMargin_, deskMargin_), size);
    if (deskMargin_ > 0) painter.fillRect(target.translated(3, 3), QColor(64, 64, 64));
    // There is no image when the page index is out of range; the sheet then shows blank.
    if (image_.isNull())
        painter.fillRect(target, Qt::white);
    else
        painter.drawImage(target, image_);
    if (!highlightMm_.isEmpty()) {
        // Over the page, not in its image: moving the mark does not render the page again.
        const QRect mark = highlightRect().adjusted(-2, -2, 2, 2);
        painter.fillRect(mark, QColor(255, 200, 0, 90));
        painter.setPen(QPen(QColor(230, 120, 0), 2));
        painter.drawRect(mark);
    }
}

}  // namespace ostrivan::output
