// SPDX-License-Identifier: Apache-2.0
#include "runtime/viewer/ViewerPane.h"

#include <QPainter>
#include <QVBoxLayout>

#include "render/Painter.h"

namespace ostrivan::viewer {

// Shows a report's pages in a page view, either from a finished store or while they are still
// being laid out. Both ways fill preview_, whose address the view is given, so its count and paint
// callback are changed in place and the view is then told. During a build showLaidOut runs
// repeatedly; setPages or showMessage ends that state.
ViewerPane::ViewerPane(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new windows::PreviewPageView(this);
    view_->setObjectName(QStringLiteral("pages"));
    layout->addWidget(view_);
    setFocusProxy(view_);
    connect(view_, &windows::PreviewPageView::currentPageChanged, this, &ViewerPane::currentPageChanged);
    connect(view_, &windows::PreviewPageView::contextMenuRequested, this, &ViewerPane::contextMenuRequested);
}

ViewerPane::~ViewerPane() = default;

void ViewerPane::setPages(std::shared_ptr<const engine::StoredDocument> pages) {
    pages_ = std::move(pages);
    // Forgetting the build makes the next showLaidOut start afresh, even if its document happens
    // to lie at the same address.
    building_ = nullptr;
    buildingPainter_.reset();
    message_.clear();
    view_->setEmptyText(QStringLiteral("没有页面"));
    view_->setHighlight(-1, {});
    preview_ = {};
    if (pages_) {
        preview_.pageCount = pages_->pageCount();
        preview_.pageSizeMm = pages_->frame.page.sizeMm();
        // One painter per view: the header's shaped texts serve every page.
        auto painter = std::make_shared<render::PagePainter>(pages_->frame);
        // The callbacks hold their own share of the stored pages, so these live as long as a
        // callback can ask for one.
        preview_.paintPage = [painter, keep = pages_](QPainter& p, int index) {
            painter->paint(*keep->store.page(index), p);
        };
        preview_.pageAt = [keep = pages_](int index) { return keep->store.page(index); };
    }
    view_->setPages(&preview_);
    emit pagesChanged(false);
}

void ViewerPane::showLaidOut(const engine::Document& building, std::shared_ptr<const engine::StoredDocument> stored) {
    // The last page is still being filled and is left out: 3 pages give 2, and an empty document
    // gives 0 rather than -1.
    const int finished = qMax(0, building.pageCount() - 1);
    // A build is recognised by its document's address; the first call for one sets up the preview,
    // later calls only raise the count.
    if (&building != building_) {
        pages_.reset();
        message_.clear();
        building_ = &building;
        buildingPainter_ = std::make_shared<render::PagePainter>(building);
        preview_ = {};
        preview_.pageCount = finished;
        preview_.pageSizeMm = building.page.sizeMm();
        // Finished pages are in the store; a report whose pages wait for an earlier pass's count
        // keeps them in the document until the end.
        preview_.paintPage = [painter = buildingPainter_, stored](QPainter& p, int index) {
            // The index is 0-based in the store, but the painter's own page numbers start at 1.
            if (index < stored->pageCount())
                painter->paint(*stored->store.page(index), p);
            else
                painter->paint(index + 1, p);
        };
        view_->setHighlight(-1, {});
        view_->setPages(&preview_);
        emit pagesChanged(false);
        return;
    }
    if (finished == preview_.pageCount) return;
    preview_.pageCount = finished;
    view_->pagesAdded();
    emit pagesChanged(true);
}

void ViewerPane::showMessage(const QString& text) {
    setPages(nullptr);
    // Set after setPages, which clears the message and puts back the default empty text.
    message_ = text;
    view_->setEmptyText(text);
}

int ViewerPane::pageCount() const {
    return view_->pageCount();
}

int ViewerPane::currentPage() const {
    return view_->currentPage();
}

void ViewerPane::goToPage(int page) {
    view_->goToPage(page);
}

void ViewerPane::setZoomMode(ZoomMode mode, int percent) {
    view_->setZoomMode(mode, percent);
}

ViewerPane::ZoomMode ViewerPane::zoomMode() const {
    return view_->zoomMode();
}

int ViewerPane::zoomPercent() const {
    return view_->zoomPercent();
}

double ViewerPane::zoom() const {
    return view_->zoom();
}

QRectF ViewerPane::foundBoxMm() const {
    // The highlight counts pages from 0 and the current page from 1: a mark on page index 2 shows
    // when page 3 is current.
    return view_->highlightPage() == view_->currentPage() - 1 ? view_->highlight() : QRectF();
}

void ViewerPane::setBackgroundEdge(bool on) {
    view_->setDeskMargin(on ? windows::PreviewPageView::kDefaultDeskMargin : 0);
}

}  // namespace ostrivan::viewer
