// SPDX-License-Identifier: Apache-2.0
#include "delivery/PrintDestination.h"

#include "app/BoundedText.h"
#include "app/Error.h"
#include "delivery/CupsConnection.h"
#include "delivery/LibCups.h"
#include "render/Spreadsheet.h"

namespace ostrivan::delivery {

// Turns a printer setting or a chosen name into a typed destination, lists the queues to choose
// from and words a destination for messages. The environment value and a dialog's name go through
// the same suffix test, so both are classified alike; CUPS is asked only when no name is given.
// Nothing is kept between calls: each query opens its own CupsConnection and copies the names out
// before freeing the CUPS list.
PrintDestination resolvePrintDestination() {
    const QString setting = qEnvironmentVariable("OSTRIVAN_PRINTER");
    if (!setting.isEmpty()) {
        PrintDestination named = destinationNamed(setting);
        named.fromEnvironment = true;
        return named;
    }

    CupsConnection cups;
    // A null name and instance ask libcups for the user's default destination.
    cups_dest_t* dest = libcups().cupsGetNamedDest(cups.http(), nullptr, nullptr);
    if (!dest) {
        cups.throwIfSilent();
        // An unreachable server is told apart from one that answers but has no default, since the
        // user must act differently on each.
        if (CupsConnection::lastErrorIsUnreachable())
            throw Error(CupsConnection::unreachableMessage(CupsConnection::lastErrorText()));
        // Printing nothing and reporting success would leave the user waiting at an empty printer.
        throw Error(QStringLiteral("没有设置打印机:CUPS 服务器 %1 没有默认打印机,也没有设置环境变量 "
                                   "OSTRIVAN_PRINTER。请用“lpadmin -d 队列名”设置默认打印机,或把 "
                                   "OSTRIVAN_PRINTER 设为打印机队列名或以 .pdf 结尾的文件路径%2")
                        .arg(CupsConnection::serverName(), CupsConnection::cupsAnswer(CupsConnection::lastErrorText())));
    }
    QString name = QString::fromUtf8(dest->name);
    // instance is null for a plain queue; with one, "lp1" and "draft" become "lp1/draft".
    if (dest->instance) name += u'/' + QString::fromUtf8(dest->instance);
    libcups().cupsFreeDests(1, dest);
    return {PrintDestination::Kind::CupsQueue, name, false};
}

PrintDestination destinationNamed(const QString& name) {
    // Only the ending counts and the file need not exist: "Out.PDF" is a PdfFile, "lp1" falls
    // through to CupsQueue.
    if (name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) return {PrintDestination::Kind::PdfFile, name, false};
    if (render::sheetFormatOf(name)) return {PrintDestination::Kind::SheetFile, name, false};
    return {PrintDestination::Kind::CupsQueue, name, false};
}

QStringList printQueues() {
    QStringList names;
    try {
        CupsConnection cups;
        cups_dest_t* dests = nullptr;
        const int count = libcups().cupsGetDests2(cups.http(), &dests);
        for (int i = 0; i < count; ++i) {
            QString name = QString::fromUtf8(dests[i].name);
            if (dests[i].instance) name += u'/' + QString::fromUtf8(dests[i].instance);
            names << name;
        }
        // The QStrings hold their own copies, so the list can go before names is returned.
        libcups().cupsFreeDests(count, dests);
    } catch (const Error&) {
        // No list to choose from; the print itself names the server that cannot be reached.
    }
    return names;
}

QString describeDestination(const PrintDestination& destination) {
    if (destination.kind == PrintDestination::Kind::PdfFile)
        return QStringLiteral("PDF 文件 %1").arg(bounded(destination.name));
    if (destination.kind == PrintDestination::Kind::SheetFile)
        return QStringLiteral("电子表格文件 %1").arg(bounded(destination.name));
    return QStringLiteral("打印机队列“%1”(CUPS 服务器 %2)")
        .arg(bounded(destination.name), CupsConnection::serverName());
}

}  // namespace ostrivan::delivery
