// SPDX-License-Identifier: Apache-2.0
#include "app/WindowsPath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "app/BoundedText.h"
#include "app/Error.h"

namespace ostrivan {

QString driveCFolder() {
    const QString env = qEnvironmentVariable("OSTRIVAN_DRIVE_C");
    return env.isEmpty() ? QStringLiteral("/var/lib/ostrivan/drive_c") : env;
}

bool isDrivePath(const QString& path) {
    return path.size() >= 2 && path[1] == u':' && path[0].isLetter() && path[0].unicode() < 128;
}

namespace {

// The entry of folder `dir` that equals `name` without regard to case, exact match first.
QString matchComponent(const QString& dir, const QString& name) {
    // The exact name wins, which saves listing the folder and settles the choice when names differ
    // only in case.
    if (QFileInfo::exists(dir + u'/' + name)) return name;
    const QStringList entries =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return e;
    return name;
}

}  // namespace

QString toLocalPath(const QString& path) {
    if (!isDrivePath(path)) return QString(path).replace(u'\\', u'/');
    if (path[0].toUpper() != u'C')
        throw Error(
            QStringLiteral("路径 %1 的驱动器 %2: 在本机没有对应的文件夹(只映射 C: 盘,见 OSTRIVAN_DRIVE_C)")
                .arg(bounded(path), path.left(1).toUpper()));
    QString local = driveCFolder();
    while (local.size() > 1 && local.endsWith(u'/')) local.chop(1);
    // Marks where the drive's root ends. Trailing slashes are removed first so that a cut at this
    // length gives back exactly the root.
    const qsizetype rootLength = local.size();
    // Drops the drive letter and colon, so "C:a" and "C:\a" lead to the same place.
    const QStringList parts = path.mid(2).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == u"." ) continue;
        if (part == u"..") {
            // Never climb above the drive's folder.
            const qsizetype cut = local.lastIndexOf(u'/');
            // With root "/d", ".." turns "/d/a" into "/d" (cut 2, root length 2), but at "/d" the
            // cut is 0 and nothing changes.
            if (cut >= rootLength) local.truncate(cut);
            continue;
        }
        local += u'/' + matchComponent(local, part);
    }
    return local;
}

QString windowsFolderFile(const QString& fileName) { return toLocalPath(QStringLiteral("C:\\Windows\\") + fileName); }

QString resolveExistingFile(const QString& path, const QString& whatFile) {
    const QString local = toLocalPath(path);
    // A folder of that name fails here as well, with the same message.
    if (!QFileInfo(local).isFile())
        throw Error(QStringLiteral("%1 %2 不存在(本地路径 %3)").arg(whatFile, bounded(path), bounded(local)));
    return local;
}

}  // namespace ostrivan
