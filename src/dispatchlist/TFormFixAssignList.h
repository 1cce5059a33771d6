#pragma once

#include <QString>

#include "data/ADOConnection.h"
#include "data/ADOQuery.h"

namespace ostrivan::dispatchlist {

// The dispatch list's report form: its connection and its three queries (the report and the print
// handlers sit beside them). Created and released once per print call.
class TFormFixAssignList {
public:
    // The built-in route always reads this data link file.
    static constexpr const char* ConnectionString = "FILE NAME=c:\\valmo\\orbeck.UDL";

    TFormFixAssignList();   // runs FormCreate
    ~TFormFixAssignList();  // runs FormDestroy
    TFormFixAssignList(const TFormFixAssignList&) = delete;
    TFormFixAssignList& operator=(const TFormFixAssignList&) = delete;

    // Opens the connection; an error is shown in the error display and creation goes on.
    void FormCreate();
    void FormDestroy();
    // Materials (ADOQuery1), header (ADOQuery2), workers (ADOQuery3) of the order, in this order;
    // the first error stops the rest and reaches the caller.
    void OpenWorkOrderQueries(const QString& MaintainId);

    data::ADOConnection ADOConnection1;
    data::ADOQuery ADOQuery1{&ADOConnection1};  // materials
    data::ADOQuery ADOQuery2{&ADOConnection1};  // order header
    data::ADOQuery ADOQuery3{&ADOConnection1};  // workers, the report's master data set
    int PrintedWorkerRows = 0;
};

}  // namespace ostrivan::dispatchlist
