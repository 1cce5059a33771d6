#include "dispatchlist/TFormFixAssignList.h"

#include "app/Error.h"
#include "app/ErrorDisplay.h"
#include "dispatchlist/WorkOrderQueries.h"

namespace ostrivan::dispatchlist {

TFormFixAssignList::TFormFixAssignList() {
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
        step.query.close();
        step.query.setSQL(step.statement);
        step.query.setParameter(MaintainId);
        step.query.open();
    }
}

}  // namespace ostrivan::dispatchlist
