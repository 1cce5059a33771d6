/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <vector>

#include "runtime/ApplicationConnection.h"
#include "runtime/TemplateCheck.h"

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

// The check of the template at `path` against the database of DataLinkFile, nothing printed
// (ostrivan-print --check, the designer's 检查): every problem found, each with its JSON path, in
// the template's order; none when it would print. Parameter field 1 takes MaintainId when it is
// given, the fields `parameters` names ("NAME", "VALUE" as written) their values.
std::vector<runtime::TemplateProblem> TemplateProblems(const QString& path, const QString& MaintainId,
                                                       const QString& DataLinkFile,
                                                       const QList<QPair<QString, QString>>& parameters);

}  // namespace ostrivan::templ
