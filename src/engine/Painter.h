#pragma once

#include <QString>

#include "engine/Document.h"

class QIODevice;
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

}  // namespace ostrivan::engine
