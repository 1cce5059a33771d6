/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include "engine/Document.h"

namespace ostrivan::engine {

// How a print's last page is read: as given, or as a print dialog's choice, where 0 (or less) is
// the report's last page and a last page beyond the report stops at its end (a new generation may
// have fewer pages than the one the user chose from).
enum class LastPage { AsGiven, UpToTheEnd };

// The last page of a print of pages first..last from a report of `count` pages; a range not
// within 1..count is an ostrivan::Error naming the range asked for and the report's pages.
int checkedLastPage(int first, int last, int count, LastPage reading = LastPage::AsGiven);

// Pages first..last (1-based, within the document) for a print of several copies: collated, the
// whole range once per copy; else each page as many times in a row. What the pages' items point
// into (fonts, pictures) goes with them, so a range prints as the whole document does.
Document selectPages(const Document& all, int first, int last, int copies, bool collated);

}  // namespace ostrivan::engine
