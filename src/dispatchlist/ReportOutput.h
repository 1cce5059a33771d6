/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <functional>

#include "delivery/PrintChoice.h"

namespace ostrivan::engine {
class Report;
}
namespace ostrivan::windows {
class PreviewWindow;
}

namespace ostrivan::dispatchlist {

// Print: delivery::printReport with, when there is a display, a progress window showing the pages
// as they are laid out.
void printReport(engine::Report& report, const QString& jobTitle, const delivery::PrintChoice& choice = {});

// Preview: one generation into the preview window, which stays open until the user closes it;
// its print command runs printReport again (a new generation). `onPreviewOpen`, when set, is
// called once the window is up (tests drive the window from there).
void previewReport(engine::Report& report, const QString& jobTitle,
                   const std::function<void(windows::PreviewWindow&)>& onPreviewOpen = {});

}  // namespace ostrivan::dispatchlist
