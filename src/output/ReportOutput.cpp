#include "output/ReportOutput.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>

#include <memory>

#include "app/Application.h"
#include "app/BoundedText.h"
#include "app/CallTrace.h"
#include "app/Error.h"
#include "app/RunningCode.h"
#include "engine/Generation.h"
#include "engine/GenerationError.h"
#include "engine/PageSelection.h"
#include "engine/Report.h"
#include "engine/TextMeasurer.h"
#include "output/PdfDelivery.h"
#include "output/PreviewWindow.h"
#include "output/PrintDestination.h"
#include "output/ProgressWindow.h"
#include "render/Painter.h"
#include "render/PdfWriter.h"

namespace ostrivan::output {

namespace {

// How often the preview being laid out takes the user's events and shows the new pages.
constexpr qint64 kEventIntervalMs = 50;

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

void printReport(engine::Report& report, const QString& title) {
    printReport(report, title, PrintChoice{});
}

namespace {

// The whole generation first, then its PDF: for a range of pages or copies, and for a file made
// through Qt (a face this library cannot embed).
void printWhole(engine::Report& report, const QString& jobTitle, const PrintChoice& choice,
                const PrintDestination& destination) {
    ProgressWindow progress(jobTitle);
    engine::Document document;
    try {
        document = generateForPdf(report, [&progress](int page) { progress.setPage(page); });
    } catch (const engine::GenerationError& e) {
        progress.close();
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
    progress.close();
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

void printReport(engine::Report& report, const QString& title, const PrintChoice& choice) {
    // The title quotes the host's id, which may be of any length.
    const QString jobTitle = bounded(title, kTitleLength);
    ensureApplication();
    // Where the pages go is settled first: no printer means no work and a clear error.
    const PrintDestination destination =
        choice.printer.isEmpty() ? resolvePrintDestination() : destinationNamed(choice.printer);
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
    if (!out) return printWhole(report, jobTitle, choice, destination);

    ProgressWindow progress(jobTitle);
    StreamedPdf pdf(*out, jobTitle);
    engine::GenerateOptions options;
    options.onPage = [&progress](int page) { progress.setPage(page); };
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
        progress.close();
        if (pdf.needsQt()) {
            // A face found on the way that only Qt embeds: the run starts again, unstreamed.
            out.reset();
            return printWhole(report, jobTitle, choice, destination);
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
                    return printWhole(report, jobTitle, choice, destination);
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
    progress.close();
    pdf.finish(document);
    out->deliver(document.page.sizeMm());
}

void previewReport(engine::Report& report, const QString& title,
                   const std::function<void(PreviewWindow&)>& onPreviewOpen) {
    const QString jobTitle = bounded(title, kTitleLength);
    ensureApplication();
    requireWindows(QStringLiteral("打印预览"));
    PreviewWindow window(jobTitle + QStringLiteral(" - 预览"));
    window.setPrintHandler(
        [&report, jobTitle](const PrintChoice& choice) { printReport(report, jobTitle, choice); });
    bool closedEarly = false;
    const QMetaObject::Connection onClose =
        QObject::connect(&window, &PreviewWindow::closed, [&closedEarly] { closedEarly = true; });

    // The window comes up with the first finished page and follows the generation; the
    // document is the one being laid out, valid only inside the call.
    std::shared_ptr<render::PagePainter> building;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    engine::GenerateOptions options;
    options.onLaidOut = [&](const engine::Document& laidOut) {
        if (closedEarly) throw Error(QStringLiteral("预览窗口已关闭"));
        const int finished = laidOut.pageCount() - 1;
        if (!building) {
            if (finished < 1) return;
            building = std::make_shared<render::PagePainter>(laidOut);
            window.setPages({0, laidOut.page.sizeMm(),
                             [building](QPainter& painter, int index) { building->paint(index + 1, painter); }});
        }
        // The count and progress follow each page; the window takes events now and then (the
        // first page at once).
        window.showLaidOut(finished, QStringLiteral("正在排版:第 %1 页").arg(laidOut.pageCount()));
        if (!window.isVisible())
            window.open();
        else if (sinceEvents.elapsed() < kEventIntervalMs)
            return;
        {
            const HostCodeScope host;  // the host's windows and timers go on while the pages come
            QCoreApplication::processEvents();
        }
        sinceEvents.restart();
        if (closedEarly) throw Error(QStringLiteral("预览窗口已关闭"));
    };
    std::shared_ptr<engine::Document> document;
    try {
        document = std::make_shared<engine::Document>(
            engine::generate(report, engine::measuringDevice(), options));
    } catch (const std::exception&) {
        // The painter must not outlive the document it drew from.
        window.setPages({});
        building.reset();
        if (closedEarly) return;  // the user closed the preview before the last page
        window.hide();
        throw;
    }
    QObject::disconnect(onClose);
    if (closedEarly) return;  // closed while the last page was laid out
    // The painter keeps the glyphs it shapes while the window pages back and forth.
    auto pages = std::make_shared<render::PagePainter>(*document);
    window.setPages({document->pageCount(), document->page.sizeMm(),
                     [document, pages](QPainter& painter, int index) { pages->paint(index + 1, painter); },
                     document});
    building.reset();
    if (onPreviewOpen) QTimer::singleShot(0, &window, [&window, &onPreviewOpen] { onPreviewOpen(window); });
    if (CallTrace* trace = CallTrace::current()) trace->setDestination(QStringLiteral("预览窗口"));
    const TracePhase phase("preview");
    window.showAndWait();
}

}  // namespace ostrivan::output
