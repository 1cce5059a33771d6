#pragma once

#include "engine/Document.h"
#include "render/ShapedLines.h"

class QPageLayout;
class QPainter;

namespace ostrivan::render {

// Draws the pages of one document on any QPainter, keeping the glyphs it shapes for the next
// page (the header's texts repeat on every page). The painter's origin is the paper's top-left
// corner and its unit the device pixel (scaled from tenths of a millimetre with the device's
// dpi); devices whose origin is the printable area must be translated by the caller. The
// document must outlive the painter; one painter serves one thread.
class PagePainter {
public:
    explicit PagePainter(const engine::Document& document) : document_(document) {}
    // Draws page `page` (1-based).
    void paint(int page, QPainter& painter);

private:
    const engine::Document& document_;
    ShapedLines shaped_;
};

// One page (1-based) of a document, shaped afresh; a PagePainter keeps the shaping between pages.
void paintPage(const engine::Document& document, int page, QPainter& painter);

// The page set-up of a document as a QPageLayout: the exact paper size and the margins.
QPageLayout pageLayout(const engine::Document& document);

}  // namespace ostrivan::render
