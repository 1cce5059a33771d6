#pragma once

#include "windows/PreviewPageView.h"

namespace ostrivan::windows {

// How the user last left a kind of preview window (the built-in route's, the template viewer's):
// its zoom, its page layout and whether the thumbnails showed. The next window of that kind in the
// same host process opens the same way. Nothing is written to disk.
struct ViewMemory {
    PreviewPageView::ZoomMode zoomMode = PreviewPageView::ZoomMode::PageWidth;
    int zoomPercent = 100;
    PreviewPageView::Layout layout = PreviewPageView::Layout::Continuous;
    bool thumbnails = true;

    // The memory of one kind of window ("preview", "viewer"), made with `initial` the first time.
    static ViewMemory& of(const char* kind);
    static ViewMemory& of(const char* kind, const ViewMemory& initial);
    // Reads a view's zoom and layout into the memory, or gives them to a view.
    void remember(const PreviewPageView& view);
    void applyTo(PreviewPageView& view) const;
};

}  // namespace ostrivan::windows
