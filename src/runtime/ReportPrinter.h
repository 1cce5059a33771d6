/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QSizeF>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

#include "app/AnonymousFile.h"
#include "engine/PageStore.h"
#include "delivery/PrintDestination.h"

namespace ostrivan::runtime {

// Where and how an opened report prints: the printer chosen in the printer set-up dialog, and a
// print of a range of its pages, copies of them, on that printer. Errors are ostrivan::Error.
class ReportPrinter {
public:
    // The pages of a report's generation, kept so a page count and the print after it lay the
    // report out once: the whole report as a PDF made while it was laid out (in a file without a
    // name), or its pages in a page store (a range, copies, a page count on the pages).
    struct Pages {
        int count = 0;
        QSizeF paper;  // in millimetres
        std::unique_ptr<AnonymousFile> pdf;
        qint64 pdfSize = 0;
        std::unique_ptr<engine::StoredDocument> stored;
    };
    struct Request {
        bool prompt = false;
        int copies = 1;
        bool collated = false;
        int firstPage = 1;
        int lastPage = 1;
        bool upToTheEnd = false;  // lastPage 0 is the report's last page, whatever its count
    };

    // The printer set-up dialog (windows::PrinterSetupDialog) over the CUPS queues, owned by the
    // window `windowHandle` (0: none); the choice is the printer of the later prints. Cancelling
    // keeps the old one.
    void setup(qintptr windowHandle);
    // The printer setup chose (empty: none chosen).
    std::optional<delivery::PrintDestination> chosen() const { return chosen_; }

    // Prints pages firstPage..lastPage (1-based, inclusive) of what `pages` gives, `copies` times,
    // as one job titled `jobTitle`, on the printer chosen in setup, else OSTRIVAN_PRINTER, else
    // the CUPS default. `prompt` asks with the printer dialog first (cancelled: nothing printed).
    // `pages(true)` must give them in a store: the PDF of all pages goes as it was made, other
    // prints read the pages back from the store one at a time as they are written.
    // To a spreadsheet file, the cells follow `layout`'s controls.
    void print(const Request& request, const std::function<const Pages&(bool stored)>& pages,
               const QString& jobTitle, const engine::Report& layout);

private:
    std::optional<delivery::PrintDestination> chosen_;
    bool setupAccepted_ = false;  // the last printer dialog was confirmed
};

}  // namespace ostrivan::runtime
