// SPDX-License-Identifier: Apache-2.0
#include "windows/PreviewPageView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <exception>

#include "app/Error.h"
#include "windows/FirstPageNotice.h"

namespace ostrivan::windows {

namespace {

// Page sizes and marks are kept in millimetres and become pixels by dpi * zoom / 25.4: at 96 dpi
// and 100 %, a page 210 mm wide takes 794 pixels.
constexpr double kMmPerInch = 25.4;
// Zoom steps of the zoom keys and Ctrl+wheel, in percent.
constexpr int kZoomSteps[] = {10, 25, 50, 75, 100, 125, 150, 200, 300, 400};
// Rendered pages kept beyond those in view, and the memory they may take at most: enough to page
// back and forth without rendering again, and bounded however many pages are scrolled through.
constexpr int kSpareImages = 4;
// Applies to the spare images; paintEvent() keeps those of the pages in view even when they alone
// take more.
constexpr qint64 kMaxCacheBytes = 160LL * 1024 * 1024;
// Pixels between two thumbnails, which pitch() uses in place of the desk margin.
constexpr int kThumbnailGap = 10;

}  // namespace

// The view keeps the current page as an index from 0, while the page numbers in its signals and in
// goToPage() count from 1. Positions are not stored per page but worked out from zoom_, layout_
// and deskMargin_, so a change to one of these has to be followed by updateScrollBars().
PreviewPageView::PreviewPageView(QWidget* parent)
    : QAbstractScrollArea(parent), emptyText_(QStringLiteral("没有页面")) {
    // Qt no longer clears the viewport before painting, so paintEvent() must cover all of it; it
    // fills the desk first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // A scroll bar that comes and goes would change the width the page fits, and so the zoom.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
}

PreviewPageView::~PreviewPageView() = default;

// Takes another document, or nullptr for none; the pages are not owned and must stay alive while
// set. The reader keeps the place where possible: index 9 becomes 3 in a document of four pages.
void PreviewPageView::setPages(const PreviewPages* pages) {
    pages_ = pages;
    current_ = qBound(0, current_, qMax(0, pageCount() - 1));
    if (highlightPage_ >= pageCount()) setHighlight(-1, {});
    // Needed before applyZoom(), which drops the images just when the zoom changes: a new document
    // with the same page size would otherwise show the old pages.
    invalidate();
    applyZoom();
    // Sent even when the number is the same, because the page count may differ and PreviewControls
    // refreshes its label on this signal.
    emit currentPageChanged(currentPage());
}

// For a document whose pageCount has grown in place: the images made so far stay valid, so just
// the scroll range and the picture are renewed. No signal is sent.
void PreviewPageView::pagesAdded() {
    updateScrollBars();
    viewport()->update();
}

int PreviewPageView::pageCount() const {
    return pages_ ? qMax(0, pages_->pageCount) : 0;
}

int PreviewPageView::currentPage() const {
    return pageCount() > 0 ? current_ + 1 : 0;
}

// Accepts any number: 0 goes to the first page, 99 of 12 to the last. The page is made current
// before scrolling, so that in the single-page layout the scroll range is already set.
void PreviewPageView::goToPage(int page) {
    if (pageCount() == 0) return;
    const int index = qBound(1, page, pageCount()) - 1;
    setCurrent(index, false);
    scrollToPageTop(index);
    viewport()->update();
}

// Scrolls so that the desk margin above the page is still seen. The flag stops followScroll() from
// picking the page by position: the last pages may not reach the top of the view, and another page
// would then become current.
void PreviewPageView::scrollToPageTop(int index) {
    settingScroll_ = true;
    verticalScrollBar()->setValue(layout_ == Layout::Continuous ? pageTop(index) - deskMargin_ : 0);
    settingScroll_ = false;
}

// Makes a page current and reports it if it is a different one. `scrolled` says that the user's
// scrolling led here, in which case the scroll bars are left as they are.
void PreviewPageView::setCurrent(int index, bool scrolled) {
    if (index == current_) return;
    current_ = index;
    if (layout_ == Layout::SinglePage && !scrolled) updateScrollBars();
    emit currentPageChanged(currentPage());
}

// In a fit mode percent_ keeps its last value, which applyZoom() falls back on while there is no
// page to fit.
void PreviewPageView::setZoomMode(ZoomMode mode, int percent) {
    mode_ = mode;
    // Up to the zoom box's largest choice: one page at 800 % on a high-dpi screen takes half a gigabyte.
    if (mode == ZoomMode::Percent) percent_ = qBound(kMinPercent, percent, kMaxPercent);
    applyZoom();
}

// Starts from the zoom shown, not from percent_, so a page fitted at 63 % goes to 75 %. The half
// percent of tolerance treats 99.8 % as 100 %, and the next step is then 125 %.
void PreviewPageView::zoomIn() {
    const double shown = zoom_ * 100;
    for (int step : kZoomSteps)
        if (step > shown + 0.5) return setZoomMode(ZoomMode::Percent, step);
    setZoomMode(ZoomMode::Percent, kMaxPercent);
}

// The mirror of zoomIn(): 63 % goes to 50 %, and 100.3 % counts as 100 % and goes to 75 %.
void PreviewPageView::zoomOut() {
    const double shown = zoom_ * 100;
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
        if (*it < shown - 0.5) return setZoomMode(ZoomMode::Percent, *it);
    setZoomMode(ZoomMode::Percent, kMinPercent);
}

// Works out the zoom from the mode, the viewport and the page size, and makes it the one shown. It
// is called after each change to one of these; when the result is the same, the rendered images
// stay.
void PreviewPageView::applyZoom() {
    double zoom = percent_ / 100.0;
    if (pages_ && !pages_->pageSizeMm.isEmpty() && (thumbnails_ || mode_ != ZoomMode::Percent)) {
        const double perMm = screenDpi() / kMmPerInch;
        const double byWidth = (viewport()->width() - 2 * deskMargin_) / (pages_->pageSizeMm.width() * perMm);
        const double byHeight =
            (viewport()->height() - 2 * deskMargin_) / (pages_->pageSizeMm.height() * perMm);
        // The whole page needs the smaller of the two ratios so that both sides fit; the thumbnail
        // strip goes by its width whatever the mode.
        const double fit = thumbnails_ || mode_ == ZoomMode::PageWidth ? byWidth : qMin(byWidth, byHeight);
        // A viewport narrower than its margins gives zero or less, and the percentage is used
        // instead.
        if (fit > 0) zoom = fit;
    }
    zoom = thumbnails_ ? qBound(0.02, zoom, 1.0) : qBound(kMinPercent / 100.0, zoom, kMaxPercent / 100.0);
    // The viewport or the page count may have changed without the zoom, so the scroll range is
    // renewed even here.
    if (qFuzzyCompare(zoom, zoom_)) {
        updateScrollBars();
        return;
    }
    // The place read stays in view: the same point of the current page.
    const double pitchBefore = pitch();
    // How far the view is scrolled into the current page, as a part of the pitch, taken before
    // zoom_ changes because pageTop() and pitch() depend on it. With margin 20, pitch 1000 and the
    // second page current, its top is 1020, and a scroll value of 1250 gives 0.25. If doubling the
    // zoom makes the pitch 1980, the new value is 2000 - 20 + 495 = 2475.
    const double into = layout_ == Layout::Continuous && pitchBefore > 0
                            ? (verticalScrollBar()->value() - pageTop(current_) + deskMargin_) / pitchBefore
                            : 0;
    zoom_ = zoom;
    cache_.clear();
    // The new range has to be set before the new value, which a scroll bar cuts to its range.
    updateScrollBars();
    if (layout_ == Layout::Continuous) {
        settingScroll_ = true;
        verticalScrollBar()->setValue(pageTop(current_) - deskMargin_ + int(std::lround(into * pitch())));
        settingScroll_ = false;
    }
    viewport()->update();
    emit zoomChanged(zoom_);
}

// Keeps the current page and puts it at its top, since scroll values of one layout mean nothing in
// the other. The range is renewed first for the same reason as in applyZoom().
void PreviewPageView::setPageLayout(Layout layout) {
    if (layout == layout_) return;
    layout_ = layout;
    updateScrollBars();
    scrollToPageTop(current_);
    viewport()->update();
}

// The margin also chooses the look: above 0 the pages lie on a coloured desk with a shadow, at 0
// they are on plain white, parted by a thin line in paintEvent().
void PreviewPageView::setDeskMargin(int margin) {
    margin = qMax(0, margin);
    if (margin == deskMargin_) return;
    deskMargin_ = margin;
    QPalette desk = viewport()->palette();
    desk.setColor(QPalette::Window, margin > 0 ? deskColor() : QColor(Qt::white));
    viewport()->setPalette(desk);
    applyZoom();
    updateScrollBars();
    viewport()->update();
}

double PreviewPageView::screenDpi() const {
    return logicalDpiX() > 0 ? logicalDpiX() : 96.0;
}

// The page at the present zoom in logical pixels. Each side is at least 1, so a real page is not
// rounded down to an empty size, which paintEvent() would take for having no pages.
QSize PreviewPageView::pageSizePixels() const {
    if (!pages_ || pages_->pageSizeMm.isEmpty()) return {};
    const double scale = screenDpi() * zoom_ / kMmPerInch;
    return QSize(qMax(1, int(std::lround(pages_->pageSizeMm.width() * scale))),
                 qMax(1, int(std::lround(pages_->pageSizeMm.height() * scale))));
}

int PreviewPageView::labelHeight() const {
    return thumbnails_ ? fontMetrics().height() + 4 : 0;
}

// The distance from the top of one page to the top of the next: page, label and gap. The gap is at
// least 8 pixels, so pages stay apart with a margin of 0 too.
int PreviewPageView::pitch() const {
    const int gap = thumbnails_ ? kThumbnailGap : qMax(8, deskMargin_);
    return pageSizePixels().height() + labelHeight() + gap;
}

int PreviewPageView::pageTop(int index) const {
    return deskMargin_ + (layout_ == Layout::Continuous ? index * pitch() : 0);
}

int PreviewPageView::contentHeight() const {
    const int count = layout_ == Layout::Continuous ? pageCount() : qMin(1, pageCount());
    if (count == 0) return 0;
    // The last page has no gap after it, so one is taken off. Three pages of 1000 pixels without
    // labels, with margin and gap 20, make 40 + 3 * 1020 - 20 = 3080.
    return 2 * deskMargin_ + count * pitch() - (pitch() - pageSizePixels().height() - labelHeight());
}

int PreviewPageView::contentWidth() const {
    return pageSizePixels().width() + 2 * deskMargin_;
}

// The index of the page at a height of the content; a gap belongs to the page above it. With
// margin 20 and pitch 1020, 1039 is still index 0 and 1040 is index 1. Heights outside the content
// give the first or last page.
int PreviewPageView::pageAt(int contentY) const {
    if (pageCount() == 0) return 0;
    if (layout_ == Layout::SinglePage) return current_;
    const int p = pitch();
    return p > 0 ? qBound(0, (contentY - deskMargin_) / p, pageCount() - 1) : 0;
}

// Fits the scroll bars to the content and the viewport. It ends by clearing settingScroll_, so a
// caller that needs the flag has to set it after this call.
void PreviewPageView::updateScrollBars() {
    const QSize room = viewport()->size();
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    // A smaller range can move the value, which arrives in scrollContentsBy(); the flag keeps that
    // from changing the current page.
    settingScroll_ = true;
    v->setRange(0, qMax(0, contentHeight() - room.height()));
    v->setPageStep(qMax(1, room.height()));
    v->setSingleStep(qMax(20, pageSizePixels().height() / 20));
    h->setRange(0, qMax(0, contentWidth() - room.width()));
    h->setPageStep(qMax(1, room.width()));
    h->setSingleStep(20);
    settingScroll_ = false;
}

// Where a page lies in the viewport, perhaps outside what is seen. Empty for an index out of range
// and, in the single-page layout, for any page but the current one, which callers use as the test
// for a page not on display.
QRect PreviewPageView::pageRect(int index) const {
    const QSize size = pageSizePixels();
    if (size.isEmpty() || index < 0 || index >= pageCount()) return {};
    if (layout_ == Layout::SinglePage && index != current_) return {};
    const int roomWidth = viewport()->width();
    // Centred while it fits with its margins; otherwise it starts at the margin and follows the
    // horizontal scroll bar.
    const int left = contentWidth() <= roomWidth ? (roomWidth - size.width()) / 2
                                                  : deskMargin_ - horizontalScrollBar()->value();
    return QRect(QPoint(left, pageTop(index) - verticalScrollBar()->value()), size);
}

// Stores the mark in millimetres, so it holds its place at any zoom. An empty box or a negative
// page removes it.
void PreviewPageView::setHighlight(int pageIndex, const QRectF& boxMm) {
    if (boxMm.isEmpty()) pageIndex = -1;
    if (pageIndex == highlightPage_ && boxMm == highlightMm_) return;
    highlightPage_ = pageIndex;
    highlightMm_ = pageIndex >= 0 ? boxMm : QRectF();
    viewport()->update();
}

// The mark in viewport pixels, rounded outwards so that no edge of the text is left out; empty
// when its page has no place in the view.
QRect PreviewPageView::highlightRect() const {
    const QRect page = pageRect(highlightPage_);
    if (highlightMm_.isEmpty() || page.isEmpty()) return {};
    const double scale = screenDpi() * zoom_ / kMmPerInch;
    return QRectF(page.x() + highlightMm_.x() * scale, page.y() + highlightMm_.y() * scale,
                  highlightMm_.width() * scale, highlightMm_.height() * scale)
        .toAlignedRect();
}

void PreviewPageView::showHighlight() {
    if (highlightPage_ < 0) return;
    // Goes to the page first: in the single-page layout highlightRect() is empty for a page that
    // is not current.
    if (highlightPage_ != current_) {
        setCurrent(highlightPage_, false);
        scrollToPageTop(highlightPage_);
    }
    const QRect mark = highlightRect();
    if (mark.isEmpty()) return;
    // The mark with some room around it, as far as the scroll bars allow.
    const QRect want = mark.adjusted(-40, -40, 40, 40);
    const QRect room = viewport()->rect();
    settingScroll_ = true;
    QScrollBar* v = verticalScrollBar();
    // `want` is in viewport coordinates, so what sticks out is just what has to be scrolled: a top
    // of -30 scrolls up by 30, a bottom of 650 in a room ending at 599 scrolls down by 51. A mark
    // too tall for the view is shown from its top.
    if (want.height() >= room.height() || want.top() < 0)
        v->setValue(v->value() + want.top());
    else if (want.bottom() > room.bottom())
        v->setValue(v->value() + want.bottom() - room.bottom());
    QScrollBar* h = horizontalScrollBar();
    if (want.left() < 0)
        h->setValue(h->value() + want.left());
    else if (want.right() > room.right())
        h->setValue(h->value() + want.right() - room.right());
    settingScroll_ = false;
    viewport()->update();
}

void PreviewPageView::setEmptyText(const QString& text) {
    emptyText_ = text;
    viewport()->update();
}

// For pages whose content has changed: drops every image and the last error, so the next paint
// renders anew.
void PreviewPageView::invalidate() {
    cache_.clear();
    renderError_.clear();
    updateScrollBars();
    viewport()->update();
}

qint64 PreviewPageView::renderedBytes() const {
    qint64 bytes = 0;
    for (const Rendered& r : cache_) bytes += r.image.sizeInBytes();
    return bytes;
}

void PreviewPageView::setThumbnailStrip(bool on) {
    // Set before setDeskMargin(), whose applyZoom() already reads it to choose the fit and the
    // limits.
    thumbnails_ = on;
    setDeskMargin(on ? 8 : kDefaultDeskMargin);
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // The strip takes no focus, so a click on a thumbnail leaves the keys with the widget that had
    // them.
    setFocusPolicy(on ? Qt::NoFocus : Qt::StrongFocus);
    // setDeskMargin() returns early when the margin is the same, so the zoom is worked out here in
    // any case.
    applyZoom();
}

// Frames the page read in the main view. The strip scrolls just when that thumbnail is partly out
// of sight, so it stays still while neighbouring pages are read.
void PreviewPageView::setMarkedPage(int page) {
    const int index = page - 1;
    if (index == marked_) return;
    marked_ = index;
    const QRect rect = pageRect(index);
    if (!rect.isEmpty() && (rect.top() < 0 || rect.bottom() > viewport()->height())) {
        settingScroll_ = true;
        verticalScrollBar()->setValue(pageTop(index) - deskMargin_);
        settingScroll_ = false;
    }
    viewport()->update();
}

QSize PreviewPageView::sizeHint() const {
    return thumbnails_ ? QSize(150, 400) : QSize(640, 480);
}

// The image of a page covering at least `visible`, which is in pixels from the page's top left
// corner. cache_ is a list with the last used image in front, so paintEvent() can drop from the
// back. The reference holds until that image is dropped.
const PreviewPageView::Rendered& PreviewPageView::rendered(int index, const QRect& visible) {
    // The page alone is not enough: an image of part of a page serves only if it covers all that
    // is in view. splice() moves the entry to the front without copying the image.
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if (it->index == index && it->area.contains(visible)) {
            cache_.splice(cache_.begin(), cache_, it);
            return cache_.front();
        }
    const QSize size = pageSizePixels();
    const QRect page(QPoint(0, 0), size);
    // At a high zoom a page is many screens big: the part in view and half a screen around it is
    // rendered, so zooming in costs what a screenful costs.
    const QSize room = viewport()->size();
    QRect area = page;
    // In a room of 1000 x 800 the limit is 2.4 million pixels: a page of 794 x 1123 is rendered
    // whole, the same page at 400 % (3175 x 4490) in a part of at most 2000 x 1600. The products
    // are 64-bit so that large sizes do not overflow.
    if (qint64(size.width()) * size.height() > 3 * qint64(room.width()) * room.height())
        area = visible.adjusted(-room.width() / 2, -room.height() / 2, room.width() / 2, room.height() / 2) & page;
    Rendered r{index, area, {}, {}};
    // Render at the screen's real pixel density so text stays sharp on high-dpi screens.
    const double ratio = devicePixelRatioF();
    const double dpi = screenDpi() * zoom_ * ratio;
    r.image = QImage(QSize(int(std::lround(area.width() * ratio)), int(std::lround(area.height() * ratio))),
                     QImage::Format_RGB32);
    // Tells the painter the image's resolution, so sizes that depend on the device's dpi follow
    // the zoom; 96 dpi becomes 3780 dots per metre.
    r.image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    r.image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    r.image.fill(Qt::white);
    if (pages_->paintPage) {
        QPainter painter(&r.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setClipRect(QRect(QPoint(0, 0), r.image.size()));
        // Moves the page so that the corner of the rendered part falls on the image's corner; for
        // a whole page the shift is 0.
        painter.translate(-area.x() * ratio, -area.y() * ratio);
        // A paint event must not throw: a page that cannot be painted says so on the page itself.
        try {
            pages_->paintPage(painter, index);
        } catch (const Error& e) {
            r.error = e.message();
        } catch (const std::exception& e) {
            r.error = QString::fromLocal8Bit(e.what());
        }
        if (!r.error.isEmpty()) {
            // The message is placed by the image's own rectangle, so the shift above must be
            // undone; filling with white removes what was painted before the failure.
            painter.resetTransform();
            r.image.fill(Qt::white);
            painter.setPen(Qt::red);
            painter.drawText(r.image.rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                             QStringLiteral("此页无法显示:%1").arg(r.error));
        }
    }
    // Holds the outcome of the latest rendering, so a page that renders well clears it. It is
    // copied before `r` is moved into the cache.
    renderError_ = r.error;
    cache_.push_front(std::move(r));
    return cache_.front();
}

// Paints the desk, then the pages in view from the cache, then the mark, and trims the cache last,
// when the number of pages in view is known.
void PreviewPageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QRect room = viewport()->rect();
    const QColor desk = deskMargin_ > 0 ? deskColor() : QColor(Qt::white);
    painter.fillRect(room, desk);
    const QSize size = pageSizePixels();
    if (pageCount() == 0 || size.isEmpty()) {
        // Dark text on the desk's grey is hard to miss and easy to read.
        painter.setPen(deskMargin_ > 0 ? Qt::white : Qt::black);
        QFont font = painter.font();
        font.setPointSizeF(font.pointSizeF() * 1.15);
        painter.setFont(font);
        const QRect box = room.adjusted(24, 24, -24, -24);
        const QRect text = painter.boundingRect(box, Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
        if (deskMargin_ > 0) painter.fillRect(text.adjusted(-12, -8, 12, 8), QColor(48, 48, 48));
        painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
        return;
    }
    int first = current_, last = current_;
    if (layout_ == Layout::Continuous) {
        first = pageAt(verticalScrollBar()->value());
        last = pageAt(verticalScrollBar()->value() + room.height());
    }
    for (int index = first; index <= last; ++index) {
        const QRect target = pageRect(index);
        // The shadow reaches 3 pixels past the page and the label lies below it, so a page just
        // above the view may still have something to draw.
        if (target.isEmpty() || !target.adjusted(0, 0, 3, 3 + labelHeight()).intersects(room)) continue;
        if (deskMargin_ > 0) painter.fillRect(target.translated(3, 3), QColor(64, 64, 64));
        const QRect visible = (target & room).translated(-target.topLeft());
        // Just the shadow or the label is in view, which is not worth rendering a page for.
        if (visible.isEmpty()) {
            painter.fillRect(target, Qt::white);
        } else {
            const Rendered& r = rendered(index, visible);
            // The image has the screen's real pixels; drawing it into a rectangle of logical size
            // maps them one to one, up to rounding.
            painter.drawImage(QRect(target.topLeft() + r.area.topLeft(), r.area.size()), r.image);
            if (!thumbnails_) FirstPageNotice::pagePainted();
        }
        // Without a desk nothing shows where a page ends; the line lies in the gap, which pitch()
        // keeps at 8 pixels or more.
        if (deskMargin_ == 0 && index > first) painter.fillRect(target.left(), target.top() - 5, target.width(), 1, Qt::gray);
        if (thumbnails_) {
            const QRect label(target.left(), target.bottom() + 1, target.width(), labelHeight());
            painter.setPen(Qt::white);
            painter.drawText(label, Qt::AlignCenter, QString::number(index + 1));
            if (index == marked_) {
                painter.setPen(QPen(QColor(255, 200, 0), 3));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(target.adjusted(-2, -2, 2, 2));
            }
        }
    }
    if (highlightPage_ >= first && highlightPage_ <= last && !highlightMm_.isEmpty()) {
        // Over the page, not in its image: moving the mark does not render the page again.
        const QRect mark = highlightRect().adjusted(-2, -2, 2, 2);
        painter.fillRect(mark, QColor(255, 200, 0, 90));
        painter.setPen(QPen(QColor(230, 120, 0), 2));
        painter.drawRect(mark);
    }
    // The pages in view and a few more stay rendered; memory stays bounded however far one scrolls.
    const size_t keep = size_t(last - first + 1 + kSpareImages);
    // With two pages in view up to six images stay, and over the memory limit the spare ones go
    // until two are left. The pages just painted are at the front, so they are the last to be
    // dropped.
    while (cache_.size() > keep || (cache_.size() > size_t(last - first + 1) && renderedBytes() > kMaxCacheBytes))
        cache_.pop_back();
}

void PreviewPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A fixed percentage does not depend on the window, so there just the scroll range changes.
    if (thumbnails_ || mode_ != ZoomMode::Percent) applyZoom();
    updateScrollBars();
}

// Each move of a scroll bar arrives here. Those made by the class itself, under settingScroll_,
// have their page chosen already; the others let the page follow.
void PreviewPageView::scrollContentsBy(int, int) {
    if (!settingScroll_) followScroll();
    viewport()->update();
}

void PreviewPageView::followScroll() {
    // Continuous pages: the page at the top third of the view is the one being read.
    if (layout_ != Layout::Continuous || pageCount() == 0 || thumbnails_) return;
    QScrollBar* v = verticalScrollBar();
    int index = pageAt(v->value() + viewport()->height() / 3);
    // At the very end a short last page may lie below the top third; the page at the bottom edge
    // then counts, or the last page could not be reached by scrolling.
    if (v->value() == v->maximum() && v->maximum() > 0) index = qMax(index, pageAt(v->value() + viewport()->height() - 1));
    // The same at the top: with small pages the top third may already lie on the second one.
    if (v->value() == 0) index = 0;
    setCurrent(index, true);
}

void PreviewPageView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // In the strip Ctrl makes no difference, and the wheel scrolls as usual.
    if (!thumbnails_ && (event->modifiers() & Qt::ControlModifier)) {
        if (delta > 0) zoomIn();
        if (delta < 0) zoomOut();
        event->accept();
        return;
    }
    QScrollBar* v = verticalScrollBar();
    if (!thumbnails_ && layout_ == Layout::SinglePage && delta != 0) {
        // One page at a time: the wheel at the end of a page goes on to the next one.
        if (delta < 0 && v->value() >= v->maximum() && currentPage() < pageCount()) {
            goToPage(currentPage() + 1);
            event->accept();
            return;
        }
        if (delta > 0 && v->value() <= v->minimum() && currentPage() > 1) {
            goToPage(currentPage() - 1);
            // goToPage() shows the top of the page; coming back from the page after it, one reads
            // on from its end.
            settingScroll_ = true;
            v->setValue(v->maximum());
            settingScroll_ = false;
            event->accept();
            return;
        }
    }
    QAbstractScrollArea::wheelEvent(event);
}

// Paging for a view that has the focus. Where an action has the same key, Qt runs the action first
// and the key does not come here.
void PreviewPageView::keyPressEvent(QKeyEvent* event) {
    if (thumbnails_) return QAbstractScrollArea::keyPressEvent(event);
    QScrollBar* v = verticalScrollBar();
    switch (event->key()) {
        case Qt::Key_PageDown:
            goToPage(currentPage() + 1);
            break;
        case Qt::Key_PageUp:
            goToPage(currentPage() - 1);
            break;
        case Qt::Key_Home:
            goToPage(1);
            break;
        case Qt::Key_End:
            goToPage(pageCount());
            break;
        case Qt::Key_Space:
            // Scrolls by the height of the view as a user would, so the current page follows
            // through scrollContentsBy().
            if (event->modifiers() & Qt::ShiftModifier)
                v->triggerAction(QScrollBar::SliderPageStepSub);
            else
                v->triggerAction(QScrollBar::SliderPageStepAdd);
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    event->accept();
}

void PreviewPageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    if (thumbnails_) {
        // Starts at the thumbnail at the top edge and stops at the first one below the view; the
        // number under a thumbnail counts as part of it.
        for (int index = pageAt(verticalScrollBar()->value());
             index < pageCount() && pageRect(index).top() < viewport()->height(); ++index)
            if (pageRect(index).adjusted(0, 0, 0, labelHeight()).contains(event->position().toPoint())) {
                emit pageClicked(index + 1);
                break;
            }
        event->accept();
        return;
    }
    // The hand: dragging the page moves it.
    dragging_ = true;
    // Both starting points are kept, and each move is reckoned from them: small moves add up no
    // error, and a drag past the end and back returns to the same place.
    dragFrom_ = event->position().toPoint();
    dragScroll_ = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    viewport()->setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void PreviewPageView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QAbstractScrollArea::mouseMoveEvent(event);
    const QPoint moved = event->position().toPoint() - dragFrom_;
    // Subtracted so that the page goes with the hand: from a scroll value of 500, moving the mouse
    // 60 pixels down gives 440.
    horizontalScrollBar()->setValue(dragScroll_.x() - moved.x());
    verticalScrollBar()->setValue(dragScroll_.y() - moved.y());
    event->accept();
}

void PreviewPageView::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_) return QAbstractScrollArea::mouseReleaseEvent(event);
    dragging_ = false;
    viewport()->unsetCursor();
    event->accept();
}

void PreviewPageView::contextMenuEvent(QContextMenuEvent* event) {
    // Sent with the position on the screen; the menu itself is left to whoever receives the
    // signal.
    emit contextMenuRequested(event->globalPos());
    event->accept();
}

}  // namespace ostrivan::windows
