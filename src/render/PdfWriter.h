#pragma once

#include <QByteArray>
#include <QString>

#include "engine/Document.h"

class QIODevice;

namespace ostrivan::render {

// All pages of `document` as a PDF written to `out`: fonts embedded as subsets of the faces the
// text was shaped in, text extractable. The faces are read once per process, so a repeated
// print pays only for its own glyphs. Throws when there are no pages or `out` does not take
// the file.
void writePdf(const engine::Document& document, QIODevice& out, const QString& title);
// The same file as bytes, without a second copy of it.
QByteArray pdfOf(const engine::Document& document, const QString& title);

// The same pages through Qt's PDF engine (QPdfWriter), which embeds any face Qt can draw;
// writePdf falls back on it for a face it cannot embed itself.
void writePdfThroughQt(const engine::Document& document, QIODevice& out, const QString& title);

}  // namespace ostrivan::render
