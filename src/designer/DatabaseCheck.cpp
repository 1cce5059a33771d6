// SPDX-License-Identifier: Apache-2.0
#include "designer/DatabaseCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "template/kccrpinvoice.h"

namespace ostrivan::designer {

std::vector<DesignProblem> DatabaseCheck::run(const TemplateDocument& document, const QString& dataLinkFile,
                                              const QString& id) {
    if (dataLinkFile.isEmpty())
        return {{QStringLiteral("$"), QStringLiteral("还没有选数据链接文件(报表 › 数据链接文件…)")}};
    const QString folder = document.folder().isEmpty() ? QDir::tempPath() : document.folder();
    const QString path =
        QDir(folder).filePath(QStringLiteral(".检查-%1.rpt").arg(QCoreApplication::applicationPid()));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(document.bytes()) < 0 || !out.flush()) {
        return {{QStringLiteral("$"),
                 QStringLiteral("无法写出检查用的文件“%1”:%2").arg(path, out.errorString())}};
    }
    out.close();
    std::vector<DesignProblem> problems;
    for (const runtime::TemplateProblem& p : templ::TemplateProblems(path, id, dataLinkFile, {}))
        problems.push_back({p.path, p.what});
    QFile::remove(path);
    return problems;
}

}  // namespace ostrivan::designer
