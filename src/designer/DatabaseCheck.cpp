// SPDX-License-Identifier: Apache-2.0
#include "designer/DatabaseCheck.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <mutex>

#include "data/QueryCancel.h"
#include "template/kccrpinvoice.h"

namespace ostrivan::designer {

// Checks the bytes the document holds now, edits not yet saved included; the overload below does
// the work.
std::vector<DesignProblem> DatabaseCheck::run(const TemplateDocument& document, const QString& dataLinkFile,
                                              const QString& id) {
    return run(document.bytes(), document.folder(), dataLinkFile, id);
}

std::vector<DesignProblem> DatabaseCheck::run(const QByteArray& bytes, const QString& templateFolder,
                                              const QString& dataLinkFile, const QString& id) {
    if (dataLinkFile.isEmpty())
        return {{QStringLiteral("$"), QStringLiteral("还没有选数据链接文件(报表 › 数据链接文件…)")}};
    // The template route's objects (its application object) are of one run at a time.
    static std::mutex oneAtATime;
    // Held until the return, so the wait for an earlier check happens here. The cancel is looked
    // at after it: a check cancelled while it waited ends before it writes a file.
    const std::lock_guard<std::mutex> hold(oneAtATime);
    data::QueryCancel::throwIfCancelled();
    static QAtomicInt counter;
    const QString folder = templateFolder.isEmpty() ? QDir::tempPath() : templateFolder;
    // Process number and counter keep names apart between programs and between runs: the second
    // check of process 4321 writes ".检查-4321-2.rpt".
    const QString path = QDir(folder).filePath(QStringLiteral(".检查-%1-%2.rpt")
                                                   .arg(QCoreApplication::applicationPid())
                                                   .arg(counter.fetchAndAddRelaxed(1) + 1));
    QFile out(path);
    // The flush brings out a failed write, such as a full disk, here and not as a puzzling fault
    // of the template.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) < 0 || !out.flush()) {
        return {{QStringLiteral("$"),
                 QStringLiteral("无法写出检查用的文件“%1”:%2").arg(path, out.errorString())}};
    }
    out.close();
    std::vector<DesignProblem> problems;
    try {
        for (const runtime::TemplateProblem& p : templ::TemplateProblems(path, id, dataLinkFile, {}))
            problems.push_back({p.path, p.what});
    } catch (...) {
        // Removed before the error passes on, so a cancelled or failed check leaves no file in the
        // template's folder.
        QFile::remove(path);
        throw;
    }
    QFile::remove(path);
    // A check cut short may have listed problems that are none; throwing keeps them from the
    // caller.
    data::QueryCancel::throwIfCancelled();
    return problems;
}

}  // namespace ostrivan::designer
