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
};

// One generation: a pass over the report's data that lays out every page into a Document (the
// band order and the drawing rules of docs/engine.md); it never paints. Text is measured with
// the metrics of `device` (the printer or PDF writer the pages are for). A handler's or the
// engine's error ends it with a GenerationError carrying the pages laid out so far.
Document generate(Report& report, const QPaintDevice& device, const GenerateOptions& options = {});

}  // namespace ostrivan::engine
