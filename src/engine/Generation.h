/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <functional>

#include "engine/Document.h"

class QPaintDevice;

namespace ostrivan::engine {

class Report;

struct GenerateOptions {
    // Told each page number (1-based) as the page starts; may throw to stop the generation.
    std::function<void(int page)> onPage;
    // Drill-down: only the master rows (0-based, in the data set's order) it accepts print.
    std::function<bool(int masterRow)> masterRowFilter;
    // Told the document being laid out, just after onPage: its pages but the last are finished
    // (a page count still shows its stand-in), so a preview can show them while the rest are laid
    // out. The document is valid only during the call; may throw to stop the generation.
    std::function<void(const Document& laidOut)> onLaidOut = {};
    // Told the document each time pages are final, `finished` being how many of its pages (from
    // the first) are: as each page ends, before the next one starts, and once at the end with all
    // of them. The receiver may let those pages go (Document::releasePagesBefore; the page
    // numbers go on). A report whose pages wait for the page count (a {@PageCount} text, an
    // expression that reads it) has its pages final only at the end. May throw to stop the
    // generation; a GenerationError then carries the pages the receiver has not let go.
    std::function<void(Document& laidOut, int finished)> onPagesDone = {};
    // With it, a receiver of onPagesDone that keeps the pages it is handed (an engine::PageStore)
    // gets pages that show a {@PageCount} text as they end too, its stand-in in place: once the
    // count is known each such text is told here, items first..first+count-1 of page `page`
    // (0-based) to be replaced by `items`, measured and aligned on the real count.
    std::function<void(int page, size_t first, size_t count, std::vector<Item> items)> onPageCountFinished = {};
};

// Whether a text of `report` shows the page count ({@PageCount}): its pages are final only once
// the count is known (unless the receiver mends them, GenerateOptions::onPageCountFinished).
bool showsPageCount(const Report& report);

// One generation: a pass over the report's data that lays out every page into a Document (the
// band order and the drawing rules of docs/engine.md); it never paints. Text is measured with
// the metrics of `device` (the printer or PDF writer the pages are for). A handler's or the
// engine's error ends it with a GenerationError carrying the pages laid out so far.
Document generate(Report& report, const QPaintDevice& device, const GenerateOptions& options = {});

}  // namespace ostrivan::engine
