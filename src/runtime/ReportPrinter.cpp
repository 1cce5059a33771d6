#include "runtime/ReportPrinter.h"

#include <QWidget>

#include "app/Application.h"
#include "app/Error.h"
#include "app/RunningCode.h"
#include "delivery/PdfDelivery.h"
#include "engine/Document.h"
#include "engine/PageSelection.h"
#include "windows/PrinterSetupDialog.h"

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
    const int last = engine::checkedLastPage(
        first, request.lastPage, count,
        request.upToTheEnd ? engine::LastPage::UpToTheEnd : engine::LastPage::AsGiven);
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
