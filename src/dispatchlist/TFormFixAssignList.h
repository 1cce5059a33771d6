/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

#include "data/ADOConnection.h"
#include "data/ADOQuery.h"
#include "engine/Report.h"

namespace ostrivan::dispatchlist {

// The dispatch list's report form: its connection and its three queries (the report and the print
// handlers sit beside them). Created and released once per print call.
class TFormFixAssignList {
public:
    // The built-in route always reads this data link file.
    static constexpr const char* ConnectionString = "FILE NAME=c:\\valmo\\orbeck.UDL";

    TFormFixAssignList();   // builds the report from its layout, then runs FormCreate
    ~TFormFixAssignList();  // runs FormDestroy
    TFormFixAssignList(const TFormFixAssignList&) = delete;
    TFormFixAssignList& operator=(const TFormFixAssignList&) = delete;

    // Opens the connection; an error is shown in the error display and creation goes on.
    void FormCreate();
    void FormDestroy();
    // Materials (ADOQuery1), header (ADOQuery2), workers (ADOQuery3) of the order, in this order;
    // the first error stops the rest and reaches the caller.
    void OpenWorkOrderQueries(const QString& MaintainId);

    // Start of every generation: the worker rows are counted afresh.
    void QuickRep1BeforePrint();
    // Before the header band prints, on every page: the order's values and the print time.
    void QRBand1BeforePrint(engine::Band& Sender, bool& PrintBand);
    // After every worker row: the materials block prints only after the last one, and only
    // when the order has materials.
    void QRBandRecordAllAfterPrint(engine::Band& Sender, bool BandPrinted);

    data::ADOConnection ADOConnection1;
    data::ADOQuery ADOQuery1{&ADOConnection1};  // materials
    data::ADOQuery ADOQuery2{&ADOConnection1};  // order header
    data::ADOQuery ADOQuery3{&ADOConnection1};  // workers, the report's master data set
    int PrintedWorkerRows = 0;

    std::unique_ptr<engine::Report> QuickRep1;
    engine::Band* QRBand1 = nullptr;
    engine::Band* QRBandRecordAll = nullptr;
    engine::Band* ChildBand2 = nullptr;
    engine::Band* QRSubDetail1 = nullptr;

    // The print time's clock; tests fix it.
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

private:
    void setLabel(const char* name, const QString& text);
    void setRichText(const char* name, const QString& text);
};

}  // namespace ostrivan::dispatchlist
