#include "output/ReportOutput.h"

#include <QPainter>
#include <QTimer>

#include <memory>

#include "app/Application.h"
#include "app/BoundedText.h"
#include "app/CallTrace.h"
#include "app/Error.h"
#include "engine/Generation.h"
#include "engine/GenerationError.h"
#include "engine/Report.h"
#include "engine/TextMeasurer.h"
#include "output/PdfDelivery.h"
#include "output/PreviewWindow.h"
#include "output/PrintDestination.h"
#include "output/ProgressWindow.h"
#include "render/Painter.h"

namespace ostrivan::output {

namespace {

// Text is measured on the device the PDF that makes the print job is shaped on.
engine::Document generateForPdf(engine::Report& report, const std::function<void(int)>& onPage) {
    engine::GenerateOptions options;
    options.onPage = onPage;
    return engine::generate(report, engine::measuringDevice(), options);
}

// The pages of a print dialog's range, each copy of it: collated the whole range once per copy,
// else each page as many times in a row.
engine::Document chosenPages(const engine::Document& all, const PrintChoice& choice) {
    const int count = all.pageCount();
    const int first = choice.firstPage;
    // The new generation may have fewer pages than the one the user looked at.
    const int last = choice.lastPage <= 0 ? count : qMin(choice.lastPage, count);
    if (first < 1 || first > last)
        throw Error(QStringLiteral("要打印的第 %1 到 %2 页不在报表的第 1 到 %3 页之内")
                        .arg(first)
                        .arg(choice.lastPage <= 0 ? count : choice.lastPage)
                        .arg(count));
    if (first == 1 && last == count && choice.copies <= 1) return all;
    engine::Document selected;
    selected.page = all.page;
    selected.title = all.title;
    selected.fonts = all.fonts;
    selected.pictures = all.pictures;
    const int copies = qMax(1, choice.copies);
    if (choice.collated) {
        for (int c = 0; c < copies; ++c)
            for (int p = first; p <= last; ++p) selected.pages.push_back(all.pages[size_t(p - 1)]);
    } else {
        for (int p = first; p <= last; ++p)
            for (int c = 0; c < copies; ++c) selected.pages.push_back(all.pages[size_t(p - 1)]);
    }
    return selected;
}

}  // namespace

void printReport(engine::Report& report, const QString& title) {
    printReport(report, title, PrintChoice{});
}

void printReport(engine::Report& report, const QString& title, const PrintChoice& choice) {
    // The title quotes the host's id, which may be of any length.
    const QString jobTitle = bounded(title, kTitleLength);
    ensureApplication();
    // Where the pages go is settled first: no printer means no work and a clear error.
    const PrintDestination destination =
        choice.printer.isEmpty() ? resolvePrintDestination() : destinationNamed(choice.printer);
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

void previewReport(engine::Report& report, const QString& title,
                   const std::function<void(PreviewWindow&)>& onPreviewOpen) {
    const QString jobTitle = bounded(title, kTitleLength);
    ensureApplication();
    requireWindows(QStringLiteral("打印预览"));
    auto document = std::make_shared<engine::Document>(generateForPdf(report, {}));
    PreviewWindow window(jobTitle + QStringLiteral(" - 预览"));
    // The painter keeps the glyphs it shapes while the window pages back and forth.
    auto pages = std::make_shared<render::PagePainter>(*document);
    window.setPages({document->pageCount(), document->page.sizeMm(),
                     [document, pages](QPainter& painter, int index) { pages->paint(index + 1, painter); },
                     document});
    window.setPrintHandler(
        [&report, jobTitle](const PrintChoice& choice) { printReport(report, jobTitle, choice); });
    if (onPreviewOpen) QTimer::singleShot(0, &window, [&window, &onPreviewOpen] { onPreviewOpen(window); });
    if (CallTrace* trace = CallTrace::current()) trace->setDestination(QStringLiteral("预览窗口"));
    const TracePhase phase("preview");
    window.showAndWait();
}

}  // namespace ostrivan::output
