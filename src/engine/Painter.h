#pragma once

#include <QString>

#include "engine/Document.h"

class QFont;
class QIODevice;
class QPaintDevice;
class QPageLayout;
class QPainter;

namespace ostrivan::engine {

// Draws one page (1-based) of a document. The painter's origin is the paper's top-left corner
// and its unit the device pixel (scaled from tenths of a millimetre with the device's dpi);
// devices whose origin is the printable area must be translated by the caller.
void paintPage(const Document& document, int page, QPainter& painter);

// The page set-up of a document as a QPageLayout: the exact paper size and the margins.
QPageLayout pageLayout(const Document& document);

// All pages as a PDF (fonts embedded as subsets, text extractable) written to `out`.
void writePdf(const Document& document, QIODevice& out, const QString& title);

// The same through Qt's PDF engine, which embeds any face Qt can draw; writePdf falls back on it
// for faces without TrueType outlines.
void writePdfThroughQt(const Document& document, QIODevice& out, const QString& title);

// The glyph runs of each line of `run` in `font` on `device`, left to right, kept on the run
// until it is shaped for another resolution.
const std::vector<QList<QGlyphRun>>& shapedLines(const TextRun& run, const QFont& font, QPaintDevice* device);

}  // namespace ostrivan::engine
