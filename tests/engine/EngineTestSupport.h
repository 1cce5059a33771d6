/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "engine/Document.h"

class QPaintDevice;

namespace ostrivan::test {

// The device the pages are laid out for in tests: the library's measuring device, as the print
// run uses (with the application object the fonts need).
class MetricsDevice {
public:
    MetricsDevice();
    const QPaintDevice& device() const;
};

// Standard output of a command-line reader (pdftotext, pdffonts, gs, ...); the test fails when it
// does not finish or exits with an error.
QString toolOutput(const QString& program, const QStringList& args);

// A word of a PDF as poppler reads it (pdftotext -bbox): its text and box in points from the
// page's top-left corner.
struct PdfWord {
    QString text;
    double xMin, yMin, xMax, yMax;
};
std::vector<PdfWord> pdfWords(const QString& pdf);
// The first word with this text, nullptr if none.
const PdfWord* find(const std::vector<PdfWord>& all, const QString& text);

// The PDF holds together for qpdf --check (cross-reference table, streams, objects) and
// Ghostscript reads it without a complaint; test failures otherwise.
void checkPdfStructure(const QString& pdf);

// "1:QRBand1@50 QRBand2@735 | 2:QRBand1@50": bands per page with their page-absolute y.
QString bandSequence(const engine::Document& document);

// Items of a page made by one control or band, in paint order.
std::vector<const engine::Item*> itemsOf(const engine::Page& page, const QString& source,
                                         engine::ItemKind kind);
// Index of the first item of `source` and `kind` on the page, -1 if none.
int indexOf(const engine::Page& page, const QString& source, engine::ItemKind kind);
// The one text item of a control on a page (fails the test when there is none).
const engine::Item& textOf(const engine::Page& page, const QString& source);
// The first line a control shows in each band of the page named in `bands`, top to bottom; "" where
// it shows nothing (the rows of a column, say).
QStringList textInBands(const engine::Page& page, const QString& source, const QStringList& bands);

}  // namespace ostrivan::test
