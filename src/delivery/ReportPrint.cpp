#include "delivery/ReportPrint.h"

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

// The pages of a print dialog's range, each copy of it.
engine::Document chosenPages(const engine::Document& all, const PrintChoice& choice) {
    const int count = all.pageCount();
    const int first = choice.firstPage;
    const int last = engine::checkedLastPage(first, choice.lastPage, count, engine::LastPage::UpToTheEnd);
    if (first == 1 && last == count && choice.copies <= 1) return all;
    return engine::selectPages(all, first, last, choice.copies, choice.collated);
}

}  // namespace

namespace {

// The whole generation first, then its PDF: for a range of pages or copies, and for a file made
// through Qt (a face this library cannot embed).
void printWhole(engine::Report& report, const QString& jobTitle, const PrintChoice& choice,
                const PrintDestination& destination, const PrintProgress& progress) {
    progress.started(jobTitle);
    engine::Document document;
    try {
        document = generateForPdf(report, progress.onPage);
    } catch (const engine::GenerationError& e) {
        progress.ended();
        // A page the error cut off before anything was placed on it would come out blank.
        engine::Document laidOut = e.document();
        while (!laidOut.pages.empty() && laidOut.pages.back().items.empty()) laidOut.pages.pop_back();
        if (laidOut.pageCount() > 0) {
            try {
                deliverDocument(destination, laidOut, jobTitle);
            } catch (const Error& sendError) {
                // The user needs both: why the run stopped, and that its pages did not go out.
                throw Error(QStringLiteral("%1\n(已排好的 %2 页也没能送出:%3)")
                                .arg(e.message())
                                .arg(laidOut.pageCount())
                                .arg(sendError.message()));
            }
        }
        throw;
    }
    progress.ended();
    deliverDocument(destination, chosenPages(document, choice), jobTitle);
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
        const int from = pdf.written();
        if (!pdf.add(laidOut, finished)) throw Error(QStringLiteral("PDF 需要经 Qt 写出"));
        for (int page = from; page < finished; ++page) laidOut.pages[size_t(page)] = {};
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
        while (end > pdf.written() && laidOut.pages[size_t(end - 1)].items.empty()) --end;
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
