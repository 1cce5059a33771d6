/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

#include "delivery/PrintDestination.h"
#include "render/PdfObjects.h"

class QFileDevice;

namespace ostrivan::engine {
struct Document;
struct Page;
}  // namespace ostrivan::engine

namespace ostrivan::delivery {

// Sends a finished PDF to its destination and returns only once it is really there: for a CUPS
// queue when CUPS has accepted the job (with the queue's saved options, titled `jobTitle`, on custom media of
// `pageSizeMm`, so the printer does not fall back to A4), for a PDF file when the file is
// complete (written beside the target and renamed, so a failure leaves no half file).
// Returns the CUPS job id, or 0 for a file. Every failure is an ostrivan::Error naming the
// queue or file and, for CUPS, the server's own message.
int deliverPdf(const PrintDestination& destination, const QByteArray& pdf, const QString& jobTitle,
               QSizeF pageSizeMm);

// A PDF delivered as it is made: its bytes go, as they come, to the file beside the target (a PDF
// file destination, refused at once when the target is a folder, a device or in no folder) or to
// an anonymous temporary file (a CUPS queue); deliver renames the one over the target or sends
// the other to CUPS in chunks, as deliverPdf does, once the file is complete. Dropped before
// that, it leaves nothing behind: no half file at the target, no job.
class PdfDelivery {
public:
    PdfDelivery(const PrintDestination& destination, const QString& jobTitle);
    ~PdfDelivery();
    PdfDelivery(const PdfDelivery&) = delete;
    PdfDelivery& operator=(const PdfDelivery&) = delete;

    // The file's next bytes; a failed write (a full disk, ...) throws its cause, and the file is
    // given up.
    void write(const char* data, qsizetype size);
    // `write` as a PDF writer's sink; valid while this lives.
    render::PdfSink sink();
    // The complete file to its destination; the CUPS job id, or 0 for a file.
    int deliver(QSizeF pageSizeMm);

private:
    PrintDestination destination_;
    QString jobTitle_;
    std::unique_ptr<QFileDevice> file_;  // a QSaveFile beside the target, or the spool file for CUPS
    qint64 size_ = 0;
};

// The pages of `document` as one PDF (titled `jobTitle`) delivered as PdfDelivery does, on the
// document's paper size.
int deliverDocument(const PrintDestination& destination, const engine::Document& document, const QString& jobTitle);

// `count` pages read one at a time (`pageAt(0)` first: pages kept in an engine::PageStore), with
// `frame`'s set-up, fonts and pictures, as one PDF delivered as deliverDocument does: what is
// held is the page being written, whatever the count.
int deliverPages(const PrintDestination& destination, const engine::Document& frame, int count,
                 const std::function<std::shared_ptr<const engine::Page>(int index)>& pageAt, const QString& jobTitle);

// The CUPS job options that carry the page size, e.g. media=custom_210x160mm_210x160mm and
// PageSize=Custom.210x160mm (the first for IPP printers, the second for PPD drivers).
QString customMediaName(QSizeF pageSizeMm);
QString customPageSizeName(QSizeF pageSizeMm);

}  // namespace ostrivan::delivery
