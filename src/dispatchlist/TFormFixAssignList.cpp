// SPDX-License-Identifier: Apache-2.0
#include "dispatchlist/TFormFixAssignList.h"

#include "app/Error.h"
#include "app/ErrorDisplay.h"
#include "data/DateTimeValue.h"
#include "dispatchlist/WorkOrderQueries.h"
#include "dispatchlist/layout/DispatchListLayout.h"

namespace ostrivan::dispatchlist {

namespace {

// Fills the dispatch list's report from three queries on one connection. The constructor loads the
// layout, finds the bands it needs by name, gives the report its data sets and handlers and then
// opens the connection. OpenWorkOrderQueries must run before the report is generated, because the
// handlers read the header's fields and the row counts from the open queries. PrintedWorkerRows
// ties two handlers together: it is set to zero as a generation starts and counted up after each
// worker row, to decide when the materials bands may print.
engine::Band& requireBand(engine::Report& report, const char* name) {
    engine::Band* band = report.band(QLatin1String(name));
    if (!band) throw Error(QStringLiteral("派工单版面缺少带区 %1").arg(QLatin1String(name)));
    return *band;
}

// A date-time is shown from day 100.0 (1900-04-09) on; earlier values, NULL among them, are blank.
QString shownDateTime(double days, const QString& pattern) {
    // With "yyyy-MM-dd", 99.9 gives an empty text and 100.0 gives 1900-04-09.
    return days >= 100.0 ? data::fromDays(days).toString(pattern) : QString();
}

}  // namespace

TFormFixAssignList::TFormFixAssignList() : QuickRep1(loadDispatchListLayout()) {
    // The report owns the bands; these pointers hold only as long as QuickRep1. A band missing
    // from the layout throws here, before the connection is opened, and the destructor's
    // FormDestroy then does not run.
    QRBand1 = &requireBand(*QuickRep1, "QRBand1");
    QRBandRecordAll = &requireBand(*QuickRep1, "QRBandRecordAll");
    ChildBand2 = &requireBand(*QuickRep1, "ChildBand2");
    QRSubDetail1 = &requireBand(*QuickRep1, "QRSubDetail1");
    // The report gets the addresses of the queries. They are declared before QuickRep1 in the
    // class, so they are destroyed after it.
    QuickRep1->setDataSet(QStringLiteral("ADOQuery1"), &ADOQuery1);
    QuickRep1->setDataSet(QStringLiteral("ADOQuery2"), &ADOQuery2);
    QuickRep1->setDataSet(QStringLiteral("ADOQuery3"), &ADOQuery3);
    // The handlers hold `this`, one reason why the form must not be copied or moved.
    QuickRep1->beforePrint = [this] { QuickRep1BeforePrint(); };
    QRBand1->beforePrint = [this](engine::Band& band, bool& print) { QRBand1BeforePrint(band, print); };
    QRBandRecordAll->afterPrint = [this](engine::Band& band, bool printed) { QRBandRecordAllAfterPrint(band, printed); };
    FormCreate();
}

TFormFixAssignList::~TFormFixAssignList() {
    FormDestroy();
}

void TFormFixAssignList::FormCreate() {
    PrintedWorkerRows = 0;
    ADOConnection1.setLoginPrompt(false);
    ADOConnection1.setConnectionString(QString::fromLatin1(ConnectionString));
    try {
        ADOConnection1.open();
    } catch (const Error& e) {
        // As with any creation handler: the user sees the error and the form still comes up;
        // the first query tries the connection again.
        showErrorMessage(e.message());
    }
}

void TFormFixAssignList::FormDestroy() {
    // The queries are closed before the connection they run on.
    ADOQuery1.close();
    ADOQuery2.close();
    ADOQuery3.close();
    ADOConnection1.close();
}

void TFormFixAssignList::OpenWorkOrderQueries(const QString& MaintainId) {
    const struct {
        data::ADOQuery& query;
        QString statement;
    } steps[] = {{ADOQuery1, WorkOrderQueries::materials()},
                 {ADOQuery2, WorkOrderQueries::header()},
                 {ADOQuery3, WorkOrderQueries::workers()}};
    for (const auto& step : steps) {
        // Closed first, so the same form can be opened again for another order. All three
        // statements take the order's id as their parameter.
        step.query.close();
        step.query.setSQL(step.statement);
        step.query.setParameter(MaintainId);
        step.query.open();
    }
}

// One form can be generated more than once, as when the preview prints. Without this, a second run
// with 3 workers would start at 3, reach 4 after its first row and let the materials print there.
void TFormFixAssignList::QuickRep1BeforePrint() { PrintedWorkerRows = 0; }

void TFormFixAssignList::setLabel(const char* name, const QString& text) {
    engine::Control* control = QuickRep1->control(QLatin1String(name));
    // A name the layout lacks ends the run with an error that names it, rather than leaving a
    // blank on the printed list.
    if (!control) throw Error(QStringLiteral("派工单版面缺少控件 %1").arg(QLatin1String(name)));
    control->setText(text);
}

void TFormFixAssignList::setRichText(const char* name, const QString& text) {
    engine::Control* control = QuickRep1->control(QLatin1String(name));
    if (!control) throw Error(QStringLiteral("派工单版面缺少控件 %1").arg(QLatin1String(name)));
    // The header is filled again on every page; without clearing, each page would add the text
    // once more.
    control->clearLines();
    control->addLine(text);
}

void TFormFixAssignList::QRBand1BeforePrint(engine::Band& Sender, bool& PrintBand) {
    Q_UNUSED(Sender);
    Q_UNUSED(PrintBand);  // the header always prints
    const data::ADOQuery& q = ADOQuery2;
    // Clock is called each time the header prints, so a test's fixed clock gives the same text on
    // each page.
    setLabel("QRLabelPrintTime", QStringLiteral("打印:") + Clock().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    setLabel("QRLabelId", q.fieldAsString(QStringLiteral("id")));
    setLabel("QRLabelMaintain_typ", q.fieldAsString(QStringLiteral("maintain_typNm")));
    setLabel("QRLabelMaintain_level", q.fieldAsString(QStringLiteral("maintain_levelNm")));
    setLabel("QRLabelBegin_dt", shownDateTime(q.fieldAsDateTime(QStringLiteral("begin_dt")), QStringLiteral("yyyy-MM-dd")));
    setLabel("QRLabelSite", q.fieldAsString(QStringLiteral("site")));
    setLabel("QRLabelPlan_dt", shownDateTime(q.fieldAsDateTime(QStringLiteral("plan_dt")), QStringLiteral("yyyy-MM-dd")));
    setRichText("QRRichTextApply_item", q.fieldAsString(QStringLiteral("apply_item")));
    setRichText("QRRichTextNotice1", q.fieldAsString(QStringLiteral("notice1")));
    // Emptied on purpose at each header, so no text from the layout prints here.
    setLabel("QRLabelCharge", QString());
    setLabel("QRLabelAssign_dt",
             shownDateTime(q.fieldAsDateTime(QStringLiteral("assign_dt")), QStringLiteral("yyyy-MM-dd HH:mm")));
    // Requester and department are the order's own data: shown whether or not it has been dispatched.
    setLabel("QRLabelApply_oper", q.fieldAsString(QStringLiteral("apply_oper")));
    setLabel("QRLabelApply_dept", q.fieldAsString(QStringLiteral("apply_deptNm")));
}

void TFormFixAssignList::QRBandRecordAllAfterPrint(engine::Band& Sender, bool BandPrinted) {
    Q_UNUSED(Sender);
    Q_UNUSED(BandPrinted);
    ++PrintedWorkerRows;
    // With 3 workers, the count is 1 and 2 after the first two rows and the materials bands stay
    // off; after the third, 3 < 3 is false and the code below decides.
    if (PrintedWorkerRows < ADOQuery3.rowCount()) {
        ChildBand2->enabled = false;
        QRSubDetail1->enabled = false;
        return;
    }
    // Switched on again here because the rows before the last one switched them off; an order with
    // a single worker comes straight here.
    ChildBand2->enabled = true;
    QRSubDetail1->enabled = true;
    // Without materials the heading band goes too, or it would stand over no rows.
    if (ADOQuery1.rowCount() == 0) {
        ChildBand2->enabled = false;
        QRSubDetail1->enabled = false;
    }
}

}  // namespace ostrivan::dispatchlist
