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
    return engine::generate(report, engine::measuringDevice(), {onPage, {}});
}

}  // namespace

void printReport(engine::Report& report, const QString& title) {
    // The title quotes the host's id, which may be of any length.
    const QString jobTitle = bounded(title, kTitleLength);
    ensureApplication();
    // Where the pages go is settled first: no printer means no work and a clear error.
    const PrintDestination destination = resolvePrintDestination();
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
    deliverDocument(destination, document, jobTitle);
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
                     [document, pages](QPainter& painter, int index) { pages->paint(index + 1, painter); }});
    window.setPrintHandler([&report, jobTitle] { printReport(report, jobTitle); });
    if (onPreviewOpen) QTimer::singleShot(0, &window, [&window, &onPreviewOpen] { onPreviewOpen(window); });
    if (CallTrace* trace = CallTrace::current()) trace->setDestination(QStringLiteral("预览窗口"));
    const TracePhase phase("preview");
    window.showAndWait();
}

}  // namespace ostrivan::output
