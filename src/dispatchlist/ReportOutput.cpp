// SPDX-License-Identifier: Apache-2.0
#include "dispatchlist/ReportOutput.h"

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
#include "delivery/ReportPrint.h"
#include "engine/Generation.h"
#include "engine/PageStore.h"
#include "engine/Report.h"
#include "engine/TextMeasurer.h"
#include "render/Painter.h"
#include "windows/PreviewWindow.h"
#include "windows/ProgressWindow.h"

namespace ostrivan::dispatchlist {

namespace {

// How often the preview being laid out takes the user's events and shows the new pages.
constexpr qint64 kEventIntervalMs = 50;

}  // namespace

void printReport(engine::Report& report, const QString& jobTitle, const delivery::PrintChoice& choice) {
    std::unique_ptr<windows::ProgressWindow> window;
    delivery::PrintProgress progress;
    progress.onStart = [&window](const QString& title) {
        window = std::make_unique<windows::ProgressWindow>(title);
    };
    progress.onPage = [&window](int page) {
        if (window) window->setPage(page);
    };
    progress.onEnd = [&window] {
        if (window) window->close();
    };
    delivery::printReport(report, jobTitle, choice, progress);
}

void previewReport(engine::Report& report, const QString& title,
                   const std::function<void(windows::PreviewWindow&)>& onPreviewOpen) {
    const QString jobTitle = bounded(title, kTitleLength);
    ensureApplication();
    requireWindows(QStringLiteral("打印预览"));
    windows::PreviewWindow window(jobTitle + QStringLiteral(" - 预览"));
    window.setPrintHandler([&report, jobTitle](const delivery::PrintChoice& choice) {
        dispatchlist::printReport(report, jobTitle, choice);
    });
    bool closedEarly = false;
    const QMetaObject::Connection onClose =
        QObject::connect(&window, &windows::PreviewWindow::closed, [&closedEarly] { closedEarly = true; });

    // The window comes up with the first finished page and follows the generation. Each page
    // goes into the store as it ends; the document is the one being laid out, valid only inside
    // the call (its fonts, and its pages while they are not final).
    auto stored = std::make_shared<engine::StoredDocument>();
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
            window.setPages({0, laidOut.page.sizeMm(), [building, stored](QPainter& painter, int index) {
                                 if (index < stored->pageCount())
                                     building->paint(*stored->store.page(index), painter);
                                 else
                                     building->paint(index + 1, painter);
                             }});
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
    engine::keepPagesIn(stored->store, options);
    try {
        stored->take(engine::generate(report, engine::measuringDevice(), options));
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
    // The painter keeps the glyphs it shapes while the window pages back and forth; the pages
    // come back from the store as they are shown or searched.
    auto pages = std::make_shared<render::PagePainter>(stored->frame);
    window.setPages({stored->pageCount(), stored->frame.page.sizeMm(),
                     [stored, pages](QPainter& painter, int index) { pages->paint(*stored->store.page(index), painter); },
                     [stored](int index) { return stored->store.page(index); }});
    building.reset();
    // Saved as the pages shown, the same file a print to it writes.
    window.setSaveHandler([stored, &report, jobTitle](const QString& path) {
        delivery::savePages(path, report, stored->frame, stored->pageCount(),
                            [stored](int index) { return stored->store.page(index); }, jobTitle);
    });
    if (onPreviewOpen) QTimer::singleShot(0, &window, [&window, &onPreviewOpen] { onPreviewOpen(window); });
    if (CallTrace* trace = CallTrace::current()) trace->setDestination(QStringLiteral("预览窗口"));
    const TracePhase phase("preview");
    window.showAndWait();
}

}  // namespace ostrivan::dispatchlist
