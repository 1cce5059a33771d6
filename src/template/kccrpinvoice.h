#pragma once

#include <QString>

namespace ostrivan::templ {

// <host folder>/report/<ReportName>.rpt
QString templatePath(const QString& ReportName);

// The template route: prints or previews report/<ReportName>.rpt beside the host program.
void PrintReportTemplate(const QString& MaintainId, const QString& ReportName, bool DirectPrint,
                         const QString& DataLinkFile);

}  // namespace ostrivan::templ
