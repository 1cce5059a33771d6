// SPDX-License-Identifier: Apache-2.0
#include "DispatchListSource.h"

#include <QBuffer>

#include <algorithm>

#include "app/Error.h"
#include "engine/Generation.h"
#include "render/PdfWriter.h"
#include "engine/TextMeasurer.h"
#include "delivery/PdfDelivery.h"
#include "delivery/PrintDestination.h"

namespace ostrivan::test {

// Runs a work order's report form through the layout engine for a viewer, and prints page ranges
// of it as a PDF. Generating opens the form's queries for the order id, hooks the form's band
// events to filter rows and collect group entries, then lays the pages out. Printing generates
// afresh without a filter, cuts the document to the range and delivers it. The one form is shared
// by all runs, so its handlers are set again on each.
DispatchListSource::DispatchListSource(QString maintainId) : id_(std::move(maintainId)) {
    form_.Clock = [] { return QDateTime(QDate(2026, 12, 18), QTime(10, 30)); };
}

QString DispatchListSource::title() const {
    return QStringLiteral("维修派工单 %1").arg(id_);
}

engine::Document DispatchListSource::generate(const QPaintDevice& metrics,
                                              const viewer::ViewRequest& request) {
    // Counted before the forced failure, so a failed attempt counts too.
    ++generations;
    if (!failWith.isEmpty()) throw Error(failWith);
    form_.OpenWorkOrderQueries(id_);
    if (request.onRowsRead)
        request.onRowsRead(form_.ADOQuery1.rowCount() + form_.ADOQuery2.rowCount() +
                           form_.ADOQuery3.rowCount());
    form_.QRSubDetail1->setLinkBand(form_.ChildBand2);
    form_.QRSubDetail1->setHeaderBand(form_.ChildBand2);

    engine::Document result;
    std::vector<engine::GroupEntry> groups;
    int row = -1, page = 0;
    const int nameField = form_.ADOQuery3.fieldIndex(QStringLiteral("worker_nm"));
    // These handlers stay on the form but capture this call's locals, so each call must replace
    // them before the engine runs.
    form_.QuickRep1->beforePrint = [&] {
        form_.QuickRep1BeforePrint();
        row = -1;
    };
    form_.QRBandRecordAll->beforePrint = [&](engine::Band&, bool& print) {
        // Counts rejected rows as well, so a row keeps its query index under a filter.
        ++row;
        print = !request.masterRowFilter || request.masterRowFilter(row);
    };
    form_.QRBandRecordAll->afterPrint = [&](engine::Band& band, bool bandPrinted) {
        form_.QRBandRecordAllAfterPrint(band, bandPrinted);
        if (!bandPrinted) return;
        // The page is known once the band is placed.
        const int block = row / 10;
        // Looks for the block by its start, not for row % 10 == 0, because a filter may drop its
        // first row. Row 12 opens block 1 as 第 2 组, rows 10 to 19; with 25 rows, block 2 ends at
        // 24.
        const bool newBlock = std::none_of(groups.begin(), groups.end(), [&](const auto& g) {
            return g.level == 0 && g.firstRow == block * 10;
        });
        if (newBlock)
            groups.push_back({0, QStringLiteral("Block"), QStringLiteral("第 %1 组").arg(block + 1), page,
                              block * 10, qMin(block * 10 + 9, form_.ADOQuery3.rowCount() - 1)});
        groups.push_back({1, QStringLiteral("QRBandRecordAll"),
                          form_.ADOQuery3.fieldValue(nameField).toString(), page, row, row});
    };
    engine::GenerateOptions options;
    options.onPage = [&](int p) {
        // Set before the callbacks and the page's bands, since afterPrint stores it in the group
        // entries.
        page = p;
        if (request.onPage) request.onPage(p);
        if (onPage) onPage(p);
    };
    options.onLaidOut = request.onLaidOut;
    if (request.store) engine::keepPagesIn(*request.store, options);
    result = engine::generate(*form_.QuickRep1, metrics, options);
    result.groups = std::move(groups);
    return result;
}

void DispatchListSource::print(int copies, bool collated, int firstPage, int lastPage) {
    const delivery::PrintDestination destination = delivery::resolvePrintDestination();
    engine::Document document = generate(engine::measuringDevice(), {});
    if (lastPage <= 0) lastPage = document.pageCount();
    // Keeps the erases below in bounds; a document with no pages always fails here.
    if (firstPage < 1 || lastPage > document.pageCount() || firstPage > lastPage)
        throw Error(QStringLiteral("页码范围 %1-%2 超出报表的 %3 页")
                        .arg(firstPage)
                        .arg(lastPage)
                        .arg(document.pageCount()));
    // The tail goes first, while indexes still match page numbers: for 2 to 3 of 4, index 3 goes,
    // then index 0.
    document.pages.erase(document.pages.begin() + lastPage, document.pages.end());
    document.pages.erase(document.pages.begin(), document.pages.begin() + (firstPage - 1));
    QByteArray pdf;
    QBuffer out(&pdf);
    out.open(QIODevice::WriteOnly);
    render::writePdf(document, out, title());
    out.close();
    const int job = delivery::deliverPdf(
        destination, pdf, title(), QSizeF(document.page.paperWidth / 10.0, document.page.paperLength / 10.0));
    // Reached only once delivery has returned; copies and collation are just recorded, and
    // lastPage is the resolved one.
    printed.push_back({copies, firstPage, lastPage, collated, job});
}

}  // namespace ostrivan::test
