// SPDX-License-Identifier: Apache-2.0
#include "dispatchlist/FixSend2.h"

#include "app/Application.h"
#include "dispatchlist/TFormFixAssignList.h"
#include "dispatchlist/ReportOutput.h"

namespace ostrivan::dispatchlist {

void PrintDispatchList(const QString& MaintainId, bool DirectPrint) {
    ensureApplication();
    // The form (connection, queries, report) goes with this scope, also when an error ends the run.
    TFormFixAssignList form;
    RunDispatchList(form, MaintainId, DirectPrint);
}

void RunDispatchList(TFormFixAssignList& form, const QString& MaintainId, bool DirectPrint) {
    form.OpenWorkOrderQueries(MaintainId);
    // The material headings become the header of the material rows, and a row needs room for them.
    form.QRSubDetail1->setLinkBand(form.ChildBand2);
    form.QRSubDetail1->setHeaderBand(form.ChildBand2);
    const QString title = QStringLiteral("维修派工单 ") + MaintainId;
    if (DirectPrint)
        printReport(*form.QuickRep1, title);
    else
        previewReport(*form.QuickRep1, title);
}

}  // namespace ostrivan::dispatchlist
