/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <memory>
#include <unordered_map>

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
    // Draws `page` with the document's fonts and pictures: a page kept apart from it (read back
    // from an engine::PageStore). The runs it shows are kept shaped while any page still holds
    // them.
    void paint(const engine::Page& page, QPainter& painter);

private:
    void paintItems(const engine::Page& page, QPainter& painter);

    const engine::Document& document_;
    ShapedLines shaped_;
    // Runs of pages painted apart: held, so no other run comes to an address the shaped lines
    // know, and let go once only this painter holds them.
    std::unordered_map<const engine::TextRun*, std::shared_ptr<const engine::TextRun>> held_;
    size_t keptAfterRelease_ = 0;
};

// One page (1-based) of a document, shaped afresh; a PagePainter keeps the shaping between pages.
void paintPage(const engine::Document& document, int page, QPainter& painter);

// The page set-up of a document as a QPageLayout: the exact paper size and the margins.
QPageLayout pageLayout(const engine::Document& document);

}  // namespace ostrivan::render
