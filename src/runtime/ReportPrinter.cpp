#include "runtime/ReportPrinter.h"

#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QWidget>

#include "app/Application.h"
#include "app/Error.h"
#include "app/RunningCode.h"
#include "engine/PageSelection.h"
#include "engine/PageStore.h"
#include "delivery/PdfDelivery.h"

namespace ostrivan::runtime {

void ReportPrinter::print(const Request& request, const std::function<const Pages&(bool stored)>& pages,
                          const QString& jobTitle) {
    if (request.copies < 1 || request.copies > 999)
        throw Error(QStringLiteral("份数 %1 应在 1 到 999 之间").arg(request.copies));
    ensureApplication();
    if (request.prompt) {
        setup(0);
        if (!setupAccepted_) return;  // the user cancelled: nothing to print
    }
    const delivery::PrintDestination destination = chosen_ ? *chosen_ : delivery::resolvePrintDestination();
    const Pages* made = &pages(false);
    const int first = request.firstPage;
    if (made->count == 0) throw Error(QStringLiteral("报表没有可打印的页"));
    const int last = engine::checkedLastPage(first, request.lastPage, made->count);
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
    QPrinter printer(QPrinter::HighResolution);
    const std::optional<delivery::PrintDestination> current =
        chosen_ ? chosen_ : std::optional<delivery::PrintDestination>(delivery::resolvePrintDestination());
    if (current->kind == delivery::PrintDestination::Kind::PdfFile) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(current->name);
    } else {
        printer.setPrinterName(current->name);
    }
    QWidget* owner = windowHandle ? QWidget::find(WId(windowHandle)) : nullptr;
    QPrintDialog dialog(&printer, owner);
    dialog.setWindowTitle(QStringLiteral("打印机设置"));
    // The dialog only chooses the printer; nothing prints when it is confirmed.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("确定"));
    int answer = QDialog::Rejected;
    {
        // The host's code may run while the dialog waits for the user.
        HostCodeScope waiting;
        answer = dialog.exec();
    }
    if (answer != QDialog::Accepted) return;
    setupAccepted_ = true;
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        chosen_ = delivery::PrintDestination{delivery::PrintDestination::Kind::PdfFile, printer.outputFileName(),
                                           false};
    else
        chosen_ =
            delivery::PrintDestination{delivery::PrintDestination::Kind::CupsQueue, printer.printerName(), false};
}

}  // namespace ostrivan::runtime
