// SPDX-License-Identifier: Apache-2.0
#include "delivery/ReportPrint.h"

#include <algorithm>
#include <memory>

#include "app/Application.h"
#include "app/BoundedText.h"
#include "app/CallTrace.h"
#include "app/Error.h"
#include "delivery/PdfDelivery.h"
#include "delivery/PrintDestination.h"
#include "engine/Generation.h"
#include "engine/GenerationError.h"
#include "engine/PageSelection.h"
#include "engine/PageStore.h"
#include "engine/Report.h"
#include "engine/TextMeasurer.h"
#include "render/PdfWriter.h"
#include "render/Spreadsheet.h"

namespace ostrivan::delivery {

namespace {

// Text is measured on the device the PDF that makes the print job is shaped on.
engine::Document generateForPdf(engine::Report& report, const std::function<void(int)>& onPage) {
    engine::GenerateOptions options;
    options.onPage = onPage;
    return engine::generate(report, engine::measuringDevice(), options);
}

}  // namespace

namespace {

// The whole generation first, then its PDF: for a range of pages or copies, and for a file made
// through Qt (a face this library cannot embed). The pages wait in a page store, so what is held
// is what they pack into, and go into the PDF read back one at a time.
void printWhole(engine::Report& report, const QString& jobTitle, const PrintChoice& choice,
                const PrintDestination& destination, const PrintProgress& progress) {
    progress.started(jobTitle);
    engine::StoredDocument stored;
    engine::GenerateOptions options;
    options.onPage = progress.onPage;
    engine::keepPagesIn(stored.store, options);
    try {
        // Text is measured on the device the PDF that makes the print job is shaped on.
        stored.take(engine::generate(report, engine::measuringDevice(), options));
    } catch (const engine::GenerationError& e) {
        progress.ended();
        // A page the error cut off before anything was placed on it would come out blank.
        stored.take(engine::Document(e.document()));
        if (stored.pageCount() > 0) {
            try {
                deliverPages(destination, stored.frame, stored.pageCount(),
                             [&stored](int i) { return stored.store.page(i); }, jobTitle);
            } catch (const Error& sendError) {
                // The user needs both: why the run stopped, and that its pages did not go out.
                throw Error(QStringLiteral("%1\n(已排好的 %2 页也没能送出:%3)")
                                .arg(e.message())
                                .arg(stored.pageCount())
                                .arg(sendError.message()));
            }
        }
        throw;
    }
    progress.ended();
    // The pages of the print dialog's range, each copy of it: collated as whole runs, else each
    // page repeated.
    const int first = choice.firstPage;
    const int last =
        engine::checkedLastPage(first, choice.lastPage, stored.pageCount(), engine::LastPage::UpToTheEnd);
    const int range = last - first + 1, copies = std::max(1, choice.copies);
    const bool collated = choice.collated;
    deliverPages(
        destination, stored.frame, range * copies,
        [&stored, first, range, copies, collated](int i) {
            return stored.store.page(first - 1 + (collated ? i % range : i / copies));
        },
        jobTitle);
}

// A PDF made while the pages are laid out: each page goes into the file as it ends and its items
// are freed, so the memory stays that of a page whatever the report's length.
class StreamedPdf {
public:
    StreamedPdf(PdfDelivery& out, const QString& title) : pdf_(title, out.sink()) {}

    // Pages `written()` up to `end` of `document` into the file; false when a face cannot be
    // embedded here.
    bool add(const engine::Document& document, int end) {
        for (; written_ < end; ++written_) {
            try {
                if (!pdf_.addPage(document, written_)) {
                    needsQt_ = true;
                    return false;
                }
            } catch (...) {
                broken_ = true;  // the file did not take the page
                throw;
            }
        }
        return true;
    }
    // Once the pages written have been freed: what was kept only for their texts goes too.
    void releaseUnheld() { pdf_.releaseUnheld(); }
    void finish(const engine::Document& document) { pdf_.finish(document); }
    int written() const { return written_; }
    bool needsQt() const { return needsQt_; }
    bool broken() const { return broken_; }

private:
    render::PdfStream pdf_;
    int written_ = 0;
    bool needsQt_ = false, broken_ = false;
};

}  // namespace

void savePages(const QString& path, const engine::Report& layout, const engine::Document& frame, int count,
               const std::function<std::shared_ptr<const engine::Page>(int index)>& pageAt, const QString& title) {
    if (const std::optional<render::SheetFormat> sheet = render::sheetFormatOf(path)) {
        render::writeSpreadsheet(*sheet, path, render::sheetLayout(layout), frame, count, pageAt, title);
        return;
    }
    deliverPages({PrintDestination::Kind::PdfFile, path, false}, frame, count, pageAt, title);
}

void printReport(engine::Report& report, const QString& title, const PrintChoice& choice,
                 const PrintProgress& progress) {
    // The title quotes the host's id, which may be of any length.
    const QString jobTitle = bounded(title, kTitleLength);
    ensureApplication();
    // Where the pages go is settled first: no printer means no work and a clear error.
    const PrintDestination destination =
        choice.printer.isEmpty() ? resolvePrintDestination() : destinationNamed(choice.printer);
    if (destination.kind == PrintDestination::Kind::SheetFile) {
        // All pages' texts as cells; a run an error stops writes no sheet that looks complete.
        progress.started(jobTitle);
        engine::Document document;
        try {
            document = generateForPdf(report, progress.onPage);
        } catch (...) {
            progress.ended();
            throw;
        }
        progress.ended();
        render::writeSpreadsheet(*render::sheetFormatOf(destination.name), destination.name,
                                 render::sheetLayout(report), document, jobTitle);
        return;
    }
    // All pages once: they stream into the destination's file as they are laid out.
    std::unique_ptr<PdfDelivery> out;
    if (choice.firstPage == 1 && choice.lastPage <= 0 && choice.copies <= 1) {
        try {
            out = std::make_unique<PdfDelivery>(destination, jobTitle);
        } catch (const Error&) {
            // A target that cannot be written: the whole route reports it after the layout, with
            // the layout's own error where there is one.
        }
    }
    if (!out) return printWhole(report, jobTitle, choice, destination, progress);

    progress.started(jobTitle);
    StreamedPdf pdf(*out, jobTitle);
    engine::GenerateOptions options;
    options.onPage = progress.onPage;
    options.onPagesDone = [&pdf](engine::Document& laidOut, int finished) {
        if (!pdf.add(laidOut, finished)) throw Error(QStringLiteral("PDF 需要经 Qt 写出"));
        laidOut.releasePagesBefore(finished);
        pdf.releaseUnheld();
    };
    engine::Document document;
    try {
        document = engine::generate(report, engine::measuringDevice(), options);
    } catch (const engine::GenerationError& e) {
        progress.ended();
        if (pdf.needsQt()) {
            // A face found on the way that only Qt embeds: the run starts again, unstreamed.
            out.reset();
            return printWhole(report, jobTitle, choice, destination, progress);
        }
        if (pdf.broken()) throw;  // the file's own failure: nothing is delivered
        // The pages not yet in the file, but a last page the error cut off before anything was
        // placed on it (it would come out blank).
        const engine::Document& laidOut = e.document();
        int end = laidOut.pageCount();
        while (end > pdf.written() && laidOut.pageAt(end - 1).items.empty()) --end;
        if (end > 0) {
            try {
                if (!pdf.add(laidOut, end)) {
                    out.reset();
                    return printWhole(report, jobTitle, choice, destination, progress);
                }
                pdf.finish(laidOut);
                out->deliver(laidOut.page.sizeMm());
            } catch (const Error& sendError) {
                throw Error(QStringLiteral("%1\n(已排好的 %2 页也没能送出:%3)")
                                .arg(e.message())
                                .arg(end)
                                .arg(sendError.message()));
            }
        }
        throw;
    }
    progress.ended();
    pdf.finish(document);
    out->deliver(document.page.sizeMm());
}

}  // namespace ostrivan::delivery
