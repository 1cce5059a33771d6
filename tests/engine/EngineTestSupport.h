#pragma once

#include <QBuffer>
#include <QPdfWriter>
#include <QString>
#include <QStringList>

#include <memory>

#include "engine/Document.h"

namespace ostrivan::test {

// The device the pages are laid out for in tests: a PDF writer, as the print run uses.
class MetricsDevice {
public:
    MetricsDevice();
    QPdfWriter& device() { return *writer_; }

private:
    QBuffer buffer_;
    std::unique_ptr<QPdfWriter> writer_;
};

// Standard output of a command-line reader (pdftotext, pdffonts, gs, ...); the test fails when it
// does not finish or exits with an error.
QString toolOutput(const QString& program, const QStringList& args);

// "1:QRBand1@50 QRBand2@735 | 2:QRBand1@50": bands per page with their page-absolute y.
QString bandSequence(const engine::Document& document);

// Items of a page made by one control or band, in paint order.
std::vector<const engine::Item*> itemsOf(const engine::Page& page, const QString& source,
                                         engine::ItemKind kind);
// Index of the first item of `source` and `kind` on the page, -1 if none.
int indexOf(const engine::Page& page, const QString& source, engine::ItemKind kind);
// The one text item of a control on a page (fails the test when there is none).
const engine::Item& textOf(const engine::Page& page, const QString& source);

}  // namespace ostrivan::test
