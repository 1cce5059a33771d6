#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include "output/PrintDestination.h"

namespace ostrivan::engine {
struct Document;
}

namespace ostrivan::output {

// Sends a finished PDF to its destination and returns only once it is really there: for a CUPS
// queue when CUPS has accepted the job (with the queue's saved options, titled `jobTitle`, on custom media of
// `pageSizeMm`, so the printer does not fall back to A4), for a PDF file when the file is
// complete (written beside the target and renamed, so a failure leaves no half file).
// Returns the CUPS job id, or 0 for a file. Every failure is an ostrivan::Error naming the
// queue or file and, for CUPS, the server's own message.
int deliverPdf(const PrintDestination& destination, const QByteArray& pdf, const QString& jobTitle,
               QSizeF pageSizeMm);

// The pages of `document` as one PDF (titled `jobTitle`) delivered as deliverPdf does, on the
// document's paper size.
int deliverDocument(const PrintDestination& destination, const engine::Document& document, const QString& jobTitle);

// The CUPS job options that carry the page size, e.g. media=custom_210x160mm_210x160mm and
// PageSize=Custom.210x160mm (the first for IPP printers, the second for PPD drivers).
QString customMediaName(QSizeF pageSizeMm);
QString customPageSizeName(QSizeF pageSizeMm);

}  // namespace ostrivan::output
