#include "template/kccrpinvoice.h"

#include <QFileInfo>

#include "app/BoundedText.h"
#include "app/Application.h"
#include "app/Error.h"
#include "app/ErrorDisplay.h"

namespace ostrivan::templ {

QString templatePath(const QString& ReportName) {
    // The host's folder up to and including its last separator, then report/<name>.rpt.
    const QString exe = hostExecutablePath();
    const QString folder = exe.left(exe.lastIndexOf(u'/') + 1);
    return folder + QStringLiteral("report/") + ReportName + QStringLiteral(".rpt");
}

void PrintReportTemplate(const QString& MaintainId, const QString& ReportName, bool DirectPrint,
                         const QString& DataLinkFile) {
    Q_UNUSED(MaintainId);
    Q_UNUSED(DirectPrint);
    Q_UNUSED(DataLinkFile);
    const QString path = templatePath(ReportName);
    if (!QFileInfo(path).isFile()) {
        // The one notice the run composes itself; the call still ends normally.
        showInfoMessage(path + QStringLiteral("文件不存在!"));
        return;
    }
    // The template runtime is not part of this build: say so rather than print nothing.
    throw Error(QStringLiteral("报表模板 %1 无法打印:此版本还不能运行报表模板,请在 INI 文件中关闭水晶报表开关以使用内置派工单")
                    .arg(bounded(path)));
}

}  // namespace ostrivan::templ
