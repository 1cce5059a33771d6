/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "delivery/PrintChoice.h"

namespace ostrivan::engine {
class Report;
struct Document;
struct Page;
}

namespace ostrivan::delivery {

// What a print shows while its pages are laid out (a progress window, above this layer): started
// once the destination is settled (again when the run starts over unstreamed), each page as it is
// laid out, ended when the layout is over, well or not, before the pages are delivered.
struct PrintProgress {
    std::function<void(const QString& jobTitle)> onStart;
    std::function<void(int page)> onPage;
    std::function<void()> onEnd;

    void started(const QString& jobTitle) const {
        if (onStart) onStart(jobTitle);
    }
    void ended() const {
        if (onEnd) onEnd();
    }
};

// Print: one generation of `report`, laid out with the metrics of the PDF the printer gets, sent
// to the printer (OSTRIVAN_PRINTER or the CUPS default) as one job titled `jobTitle` (its first 80
// characters, the cut marked, in the job name, the PDF's title and the windows' titles). All pages
// once stream into the destination's file as they are laid out. A generation ended by an error
// still sends the pages laid out so far, then the error passes on.
// `choice` (from a preview's print dialog) names another printer, a range of pages and copies.
void printReport(engine::Report& report, const QString& jobTitle, const PrintChoice& choice = {},
                 const PrintProgress& progress = {});

// A preview's pages (`count` of them, read one at a time; `frame` holds their set-up, fonts,
// pictures and groups) saved as the file `path` names by its suffix, as a print to that file
// writes it: a PDF, or with ".xlsx" or ".csv" a spreadsheet whose columns follow `layout`'s
// controls. The file takes the place of one already there only once complete.
void savePages(const QString& path, const engine::Report& layout, const engine::Document& frame, int count,
               const std::function<std::shared_ptr<const engine::Page>(int index)>& pageAt, const QString& title);

}  // namespace ostrivan::delivery
