#pragma once

#include <QString>
#include <functional>

namespace ostrivan::engine {
class Report;
}

namespace ostrivan::output {

// Print: one generation of `report`, laid out with the metrics of the PDF the printer gets, sent
// to the printer (OSTRIVAN_PRINTER or the CUPS default) as one job titled `jobTitle` (its first 80
// characters, the cut marked, in the job name, the PDF's title and the windows' titles). With a
// display, a progress window shows the pages as they go. A generation ended by an error still
// sends the pages laid out so far, then the error passes on.
// `choice` (from the preview's print dialog) names another printer, a range of pages and copies.
void printReport(engine::Report& report, const QString& jobTitle, const struct PrintChoice& choice);
void printReport(engine::Report& report, const QString& jobTitle);

// Preview: one generation into the preview window, which stays open until the user closes it;
// its print command runs printReport again (a new generation). `onPreviewOpen`, when set, is
// called once the window is up (tests drive the window from there).
void previewReport(engine::Report& report, const QString& jobTitle,
                   const std::function<void(class PreviewWindow&)>& onPreviewOpen = {});

}  // namespace ostrivan::output
