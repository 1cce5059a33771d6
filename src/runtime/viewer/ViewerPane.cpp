#include "runtime/viewer/ViewerPane.h"

#include <QContextMenuEvent>
#include <QPainter>
#include <QScrollBar>

#include "output/PreviewPageView.h"
#include "render/Painter.h"

namespace ostrivan::viewer {

namespace {

// The box of one line of a text item, in millimetres: its width on the line, its height from
// the line above (the item's top for the first line).
QRectF lineBoxMm(const engine::Item& item, int line) {
    const auto& lines = item.text->lines;
    const engine::TextLine& l = lines[size_t(line)];
    double top = item.y, bottom = item.y + item.h;
    if (lines.size() > 1) {
        const double pitch = lines[1].baseline - lines[0].baseline;
        top = item.y + l.baseline - pitch * 0.8;
        bottom = item.y + l.baseline + pitch * 0.25;
    }
    const double width = l.width > 0 ? l.width : item.w;
    return QRectF((item.x + l.x) / 10.0, top / 10.0, width / 10.0, (bottom - top) / 10.0);
}

}  // namespace

ViewerPane::ViewerPane(QWidget* parent) : QScrollArea(parent) {
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    viewport()->setAutoFillBackground(true);
    view_ = new output::PreviewPageView;
    setWidget(view_);
    setBackgroundEdge(true);
}

ViewerPane::~ViewerPane() = default;

void ViewerPane::setPages(std::shared_ptr<const engine::Document> pages) {
    pages_ = std::move(pages);
    message_.clear();
    view_->setEmptyText(QStringLiteral("没有页面"));
    match_ = {};
    view_->setHighlight({});
    const engine::Document* doc = pages_.get();
    preview_ = {};
    if (doc) {
        preview_.pageCount = doc->pageCount();
        preview_.pageSizeMm = doc->page.sizeMm();
        // One painter per view: the header's shaped texts serve every page.
        auto painter = std::make_shared<render::PagePainter>(*doc);
        preview_.paintPage = [painter, keep = pages_](QPainter& p, int index) {
            painter->paint(index + 1, p);
        };
    }
    view_->setPages(&preview_);
    current_ = qBound(0, current_, qMax(0, pageCount() - 1));
    view_->setPage(current_);
    applyZoom();
    emit currentPageChanged(currentPage());
}

void ViewerPane::showMessage(const QString& text) {
    setPages(nullptr);
    message_ = text;
    view_->setEmptyText(text);
}

int ViewerPane::pageCount() const {
    return qMax(0, preview_.pageCount);
}

int ViewerPane::currentPage() const {
    return pageCount() > 0 ? current_ + 1 : 0;
}

void ViewerPane::goToPage(int page) {
    if (pageCount() == 0) return;
    showPage(qBound(1, page, pageCount()) - 1);
    verticalScrollBar()->setValue(0);
}

void ViewerPane::showPage(int index) {
    if (index == current_) return;
    current_ = index;
    view_->setPage(current_);
    view_->setHighlight(match_.page == current_ ? foundBoxMm() : QRectF());
    emit currentPageChanged(currentPage());
}

void ViewerPane::setZoomMode(ZoomMode mode, int percent) {
    mode_ = mode;
    // Up to the zoom box's largest choice: one page at 800 % on a high-dpi screen takes half a gigabyte.
    if (mode == ZoomMode::Percent) percent_ = qBound(10, percent, 400);
    applyZoom();
}

double ViewerPane::zoom() const {
    return view_->zoom();
}

void ViewerPane::applyZoom() {
    double zoom = percent_ / 100.0;
    if (mode_ == ZoomMode::PageWidth) {
        const double fit =
            view_->zoomToFitWidth(viewport()->width() - verticalScrollBar()->sizeHint().width());
        if (fit > 0) zoom = fit;
    } else if (mode_ == ZoomMode::WholePage) {
        const double fit = view_->zoomToFitPage(maximumViewportSize());
        if (fit > 0) zoom = fit;
    }
    view_->setZoom(qBound(0.1, zoom, 4.0));
}

void ViewerPane::setBackgroundEdge(bool on) {
    view_->setDeskMargin(on ? output::PreviewPageView::kDefaultDeskMargin : 0);
    QPalette desk = viewport()->palette();
    desk.setColor(QPalette::Window, on ? output::PreviewPageView::deskColor() : QColor(Qt::white));
    viewport()->setPalette(desk);
    applyZoom();
}

bool ViewerPane::findNext(const QString& text) {
    if (!pages_ || text.isEmpty()) return false;
    const auto& pages = pages_->pages;
    if (text != searched_) {
        searched_ = text;
        match_ = {};
    }
    // From just after the last place found (or the start of the current page), once round.
    Match from = match_.page >= 0 ? match_ : Match{current_, 0, -1};
    const int count = int(pages.size());
    for (int step = 0; step <= count; ++step) {
        const int p = (from.page + step) % count;
        const auto& items = pages[size_t(p)].items;
        for (int i = step == 0 ? from.item : 0; i < int(items.size()); ++i) {
            const engine::Item& item = items[size_t(i)];
            if (item.kind != engine::ItemKind::Text || !item.text) continue;
            const auto& lines = item.text->lines;
            const int firstLine = step == 0 && i == from.item ? from.line + 1 : 0;
            for (int l = firstLine; l < int(lines.size()); ++l) {
                if (!lines[size_t(l)].text.contains(text, Qt::CaseInsensitive)) continue;
                match_ = {p, i, l};
                showPage(p);
                const QRectF box = foundBoxMm();
                view_->setHighlight(box);
                const QRect mark = view_->highlightRect();
                ensureVisible(mark.center().x(), mark.center().y(), mark.width() / 2 + 40,
                              mark.height() / 2 + 40);
                return true;
            }
        }
    }
    match_ = {};
    view_->setHighlight({});
    return false;
}

QRectF ViewerPane::foundBoxMm() const {
    if (!pages_ || match_.page < 0 || match_.page != current_) return {};
    return lineBoxMm(pages_->pages[size_t(match_.page)].items[size_t(match_.item)], match_.line);
}

void ViewerPane::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    if (mode_ != ZoomMode::Percent) applyZoom();
}

void ViewerPane::contextMenuEvent(QContextMenuEvent* event) {
    emit contextMenuRequested(event->globalPos());
    event->accept();
}

}  // namespace ostrivan::viewer
