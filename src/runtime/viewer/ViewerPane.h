/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "windows/PreviewPageView.h"
#include "windows/PreviewWindow.h"
#include "runtime/viewer/ViewerSource.h"

namespace ostrivan::render {
class PagePainter;
}

namespace ostrivan::viewer {

// One view of a report in the viewer: the main report or a drill-down tab. Its pages show in the
// preview's shared page view, also while they are still being laid out.
class ViewerPane : public QWidget {
    Q_OBJECT

public:
    using ZoomMode = windows::PreviewPageView::ZoomMode;

    explicit ViewerPane(QWidget* parent = nullptr);
    ~ViewerPane() override;

    // The pages to show, read back from their store as they are shown or searched; the current
    // page is kept when it still exists.
    void setPages(std::shared_ptr<const engine::StoredDocument> pages);
    const engine::StoredDocument* pages() const { return pages_.get(); }
    // While the view is built: the document the generation is filling (its fonts) and the store
    // its finished pages go into; those show. `building` must stay until setPages or showMessage.
    void showLaidOut(const engine::Document& building, std::shared_ptr<const engine::StoredDocument> stored);
    // A text in place of the pages (a view that could not be built).
    void showMessage(const QString& text);
    QString message() const { return message_; }
    // What the viewer's status line says about this view.
    QString status;
    // The last build of this view was stopped part way: it shows only the pages laid out by then.
    bool stopped = false;

    // The master rows this view is limited to (a drill-down); empty for the whole report.
    std::function<bool(int)> rowFilter;

    int pageCount() const;
    int currentPage() const;  // 1-based; 0 without pages
    void goToPage(int page);  // clamped to the pages there are

    void setZoomMode(ZoomMode mode, int percent = 100);
    ZoomMode zoomMode() const;
    int zoomPercent() const;
    double zoom() const;  // 1.0 = real size

    // The box of the text found last, on the current page; empty when nothing is marked there.
    QRectF foundBoxMm() const;

    // The grey edge around the pages.
    void setBackgroundEdge(bool on);

    windows::PreviewPageView* pageView() const { return view_; }
    const windows::PreviewPages& preview() const { return preview_; }

signals:
    void currentPageChanged(int page);
    void contextMenuRequested(const QPoint& globalPos);
    // The pages shown changed (`grown`: more pages of a view being built).
    void pagesChanged(bool grown);

private:
    std::shared_ptr<const engine::StoredDocument> pages_;
    windows::PreviewPages preview_;
    std::shared_ptr<render::PagePainter> buildingPainter_;
    const engine::Document* building_ = nullptr;
    windows::PreviewPageView* view_ = nullptr;
    QString message_;
};

}  // namespace ostrivan::viewer
