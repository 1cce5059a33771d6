#pragma once

#include "engine/Document.h"

namespace ostrivan::engine {

// Pages first..last (1-based, within the document) for a print of several copies: collated, the
// whole range once per copy; else each page as many times in a row. What the pages' items point
// into (fonts, pictures) goes with them, so a range prints as the whole document does.
Document selectPages(const Document& all, int first, int last, int copies, bool collated);

}  // namespace ostrivan::engine
