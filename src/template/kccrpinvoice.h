/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

#include "runtime/ApplicationConnection.h"

namespace ostrivan::templ {

// <host folder>/report/<ReportName>.rpt
QString templatePath(const QString& ReportName);

// The run's holder, never shown: it owns the connection to the runtime's application object,
// which connects (to the running one, else a new one) at its first use. One per run, reached
// through FrmKCcrpinvoice while it exists.
class TFrmKCcrpinvoice {
public:
    TFrmKCcrpinvoice();
    ~TFrmKCcrpinvoice();
    TFrmKCcrpinvoice(const TFrmKCcrpinvoice&) = delete;
    TFrmKCcrpinvoice& operator=(const TFrmKCcrpinvoice&) = delete;

    runtime::ApplicationConnection Application1;
};

extern TFrmKCcrpinvoice* FrmKCcrpinvoice;

// The template route: prints or previews report/<ReportName>.rpt beside the host program, its
// tables pointed at DataLinkFile and its parameter field 1 set to the work-order id.
void PrintReportTemplate(const QString& MaintainId, const QString& ReportName, bool DirectPrint,
                         const QString& DataLinkFile);

}  // namespace ostrivan::templ
