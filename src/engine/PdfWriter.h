#pragma once

#include <QString>

#include "engine/Document.h"

class QIODevice;

namespace ostrivan::engine {

// All pages of `document` as a PDF whose fonts are subsets of the TrueType faces the text was
// shaped in; the faces are read once per process, so a repeated print costs only its own glyphs.
// Returns false, having written nothing, when some face has no TrueType outlines. Throws when
// `out` does not take the file.
bool writeTrueTypePdf(const Document& document, QIODevice& out, const QString& title);

}  // namespace ostrivan::engine
