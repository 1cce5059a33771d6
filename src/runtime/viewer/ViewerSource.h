/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

#include <functional>

#include "engine/Document.h"
#include "engine/PageStore.h"

class QPaintDevice;

namespace ostrivan::engine {
class Report;
}

namespace ostrivan::viewer {

// The groups of a report as the group tree shows them: Document::groups.
using ViewerGroup = engine::GroupEntry;

// What one build of a view asks of the report. The callbacks may throw to stop the build.
struct ViewRequest {
    std::function<bool(int masterRow)> masterRowFilter;  // drill-down: only these master rows
    std::function<void(int rowsRead)> onRowsRead;        // while the data is read
    std::function<void(int page)> onPage;                // as each page starts
    // Just after onPage: the document being laid out, valid during the call (its pages but the
    // last are finished), for the view to show them while the rest are laid out.
    std::function<void(const engine::Document& laidOut)> onLaidOut;
    // Where the pages go as they are final (engine::keepPagesIn), so the view holds them compactly;
    // the Document generate() returns then holds none. A source that lays out with the engine
    // passes it on.
    engine::PageStore* store = nullptr;
};

// What the viewer needs of a report: a new generation over freshly read data, and printing
// through the report's own printer. Errors are ostrivan::Error; a generation that stops part
// way throws engine::GenerationError with the pages laid out until then.
class ViewerSource {
public:
    virtual ~ViewerSource() = default;
    // The pages with the groups on them (Document::groups).
    virtual engine::Document generate(const QPaintDevice& metrics, const ViewRequest& request) = 0;
    // Pages firstPage..lastPage (1-based; lastPage 0: to the last) of a new generation on the
    // report's printer.
    virtual void print(int copies, bool collated, int firstPage, int lastPage) = 0;
    // How the report is named in messages.
    virtual QString title() const = 0;
    // The layout whose controls give a spreadsheet saved from the view its columns; none: the view
    // saves as PDF only.
    virtual const engine::Report* layout() const { return nullptr; }
};

}  // namespace ostrivan::viewer
