/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include "windows/PreviewPageView.h"

namespace ostrivan::windows {

// How the user last left a kind of preview window (the built-in route's, the template viewer's):
// its zoom, its page layout, whether the thumbnails showed, and the window's size and place. The
// next window of that kind in the same host process opens the same way. Nothing is written to
// disk: the library keeps no state from one host process to the next.
struct ViewMemory {
    PreviewPageView::ZoomMode zoomMode = PreviewPageView::ZoomMode::PageWidth;
    int zoomPercent = 100;
    PreviewPageView::Layout layout = PreviewPageView::Layout::Continuous;
    bool thumbnails = true;
    QByteArray placement;  // QWidget::saveGeometry of the window last closed; empty before that

    // The memory of one kind of window ("preview", "viewer"), made with `initial` the first time.
    static ViewMemory& of(const char* kind);
    static ViewMemory& of(const char* kind, const ViewMemory& initial);
    // Reads a view's zoom and layout into the memory, or gives them to a view.
    void remember(const PreviewPageView& view);
    void applyTo(PreviewPageView& view) const;
    // The size and place (and whether it was maximised) of a window being closed, or given to one
    // about to be shown; false when there is none yet.
    void rememberPlace(const QWidget& window);
    bool placeWindow(QWidget& window) const;
};

}  // namespace ostrivan::windows
