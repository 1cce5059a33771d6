// SPDX-License-Identifier: Apache-2.0
#include "runtime/ReportPrinter.h"

#include <QWidget>

#include "app/Application.h"
#include "app/Error.h"
#include "app/RunningCode.h"
#include "engine/PageSelection.h"
#include "engine/PageStore.h"
#include "delivery/PdfDelivery.h"
#include "render/PdfWriter.h"
#include "render/Spreadsheet.h"
#include "windows/PrinterSetupDialog.h"

namespace ostrivan::runtime {

void ReportPrinter::print(const Request& request, const std::function<const Pages&(bool stored)>& pages,
                          const QString& jobTitle, const engine::Report& layout) {
    if (request.copies < 1 || request.copies > 999)
        throw Error(QStringLiteral("份数 %1 应在 1 到 999 之间").arg(request.copies));
    ensureApplication();
    if (request.prompt) {
        setup(0);
        if (!setupAccepted_) return;  // the user cancelled: nothing to print
    }
    const delivery::PrintDestination destination = chosen_ ? *chosen_ : delivery::resolvePrintDestination();
    if (destination.kind == delivery::PrintDestination::Kind::SheetFile) {
        // Every page's texts as cells, read back from the store one page at a time.
        const engine::StoredDocument& all = *pages(true).stored;
        render::writeSpreadsheet(*render::sheetFormatOf(destination.name), destination.name, render::sheetLayout(layout),
                                 all.frame, all.pageCount(), [&all](int i) { return all.store.page(i); }, jobTitle);
        return;
    }
    const Pages* made = &pages(false);
    const int first = request.firstPage;
    if (made->count == 0) throw Error(QStringLiteral("报表没有可打印的页"));
    const int last = engine::checkedLastPage(
        first, request.lastPage, made->count,
        request.upToTheEnd ? engine::LastPage::UpToTheEnd : engine::LastPage::AsGiven);
    if (made->pdf && first == 1 && last == made->count && request.copies == 1) {
        delivery::PdfDelivery delivery(destination, jobTitle);
        constexpr qint64 kChunk = 1 << 20;
        QByteArray chunk(kChunk, Qt::Uninitialized);
        for (qint64 at = 0; at < made->pdfSize; at += kChunk) {
            const qint64 n = std::min(kChunk, made->pdfSize - at);
            if (!made->pdf->read(at, chunk.data(), n))
                throw Error(QStringLiteral("报表的 PDF 临时文件读不回来"));
            delivery.write(chunk.constData(), qsizetype(n));
        }
        delivery.deliver(made->paper);
        return;
    }
    // The pages again in a store when they went only into the PDF (the data read afresh).
    const engine::StoredDocument& all = *pages(true).stored;
    engine::checkedLastPage(first, last, all.pageCount());
    // Copies collated are the whole range once per copy, else each page as many times in a row.
    const int range = last - first + 1, copies = request.copies;
    const bool collated = request.collated;
    const engine::PageAt pageAt = [&all, first, range, copies, collated](int i) {
        return all.store.page(first - 1 + (collated ? i % range : i / copies));
    };
    delivery::deliverPages(destination, all.frame, range * copies, pageAt, jobTitle);
}

void ReportPrinter::setup(qintptr windowHandle) {
    setupAccepted_ = false;
    requireWindows(QStringLiteral("打印机设置对话框"));
    delivery::PrintDestination current;
    if (chosen_) {
        current = *chosen_;
    } else {
        try {
            current = delivery::resolvePrintDestination();
        } catch (const Error&) {
            // No default printer: choosing one here is the way out.
        }
    }
    QWidget* owner = windowHandle ? QWidget::find(WId(windowHandle)) : nullptr;
    windows::PrinterSetupDialog dialog(delivery::printQueues(), current, owner);
    int answer = QDialog::Rejected;
    {
        // The host's code may run while the dialog waits for the user.
        HostCodeScope waiting;
        answer = dialog.exec();
    }
    if (answer != QDialog::Accepted) return;
    setupAccepted_ = true;
    chosen_ = dialog.destination();
}

}  // namespace ostrivan::runtime
