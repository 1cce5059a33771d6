#include "template/kccrpinvoice.h"

#include "app/Error.h"

namespace ostrivan::templ {

void PrintReportTemplate(const QString& MaintainId, const QString& ReportName, bool DirectPrint,
                         const QString& DataLinkFile) {
    Q_UNUSED(MaintainId);
    Q_UNUSED(ReportName);
    Q_UNUSED(DirectPrint);
    Q_UNUSED(DataLinkFile);
    throw Error(QStringLiteral("报表模板的打印还没有接上"));
}

}  // namespace ostrivan::templ
