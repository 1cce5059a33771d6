#include "runtime/ReportPrinter.h"

#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QWidget>

#include "app/Application.h"
#include "app/Error.h"
#include "app/RunningCode.h"
#include "engine/Document.h"
#include "engine/PageSelection.h"
#include "delivery/PdfDelivery.h"

namespace ostrivan::runtime {

void ReportPrinter::print(const Request& request, const std::function<const engine::Document&()>& pages,
                          const QString& jobTitle) {
    if (request.copies < 1 || request.copies > 999)
        throw Error(QStringLiteral("份数 %1 应在 1 到 999 之间").arg(request.copies));
    ensureApplication();
    if (request.prompt) {
        setup(0);
        if (!setupAccepted_) return;  // the user cancelled: nothing to print
    }
    const delivery::PrintDestination destination = chosen_ ? *chosen_ : delivery::resolvePrintDestination();
    const engine::Document& all = pages();
    const int first = request.firstPage, count = all.pageCount();
    if (count == 0) throw Error(QStringLiteral("报表没有可打印的页"));
    const int last = engine::checkedLastPage(first, request.lastPage, count);
    const engine::Document* out = &all;
    engine::Document selected;
    if (first != 1 || last != count || request.copies != 1) {
        selected = engine::selectPages(all, first, last, request.copies, request.collated);
        out = &selected;
    }
    delivery::deliverDocument(destination, *out, jobTitle);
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
