// SPDX-License-Identifier: Apache-2.0
#include "app/PlainFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrivan {

namespace {

// Opens `path` for reading as a plain file only: opened without waiting (a FIFO put in its place
// since it was looked at opens at once and is refused), then looked at again through the open
// handle. A Qt resource opens as it is.
bool openPlain(const QString& path, QFile& file, QString* why) {
    if (path.startsWith(u':') || path.startsWith(QStringLiteral("qrc:"))) return file.open(QIODevice::ReadOnly);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (why) *why = qt_error_string(errno);  // the words QFile would use
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (why) *why = S_ISDIR(st.st_mode) ? QStringLiteral("这是一个文件夹,不是文件") : QStringLiteral("不是普通文件");
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
    ::close(fd);
    return false;
}

}  // namespace

std::optional<QByteArray> readPlainFile(const QString& path, QString* why, qint64 maxBytes) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        if (why)
            *why = info.isDir() ? QStringLiteral("这是一个文件夹,不是文件") : QStringLiteral("不是普通文件");
        return std::nullopt;
    }
    QFile file(path);
    QString refused;
    if (!openPlain(path, file, &refused)) {
        if (why) *why = refused.isEmpty() ? file.errorString() : refused;
        return std::nullopt;
    }
    QByteArray bytes = maxBytes >= 0 ? file.read(maxBytes + 1) : file.readAll();
    if (maxBytes >= 0 && bytes.size() > maxBytes) {
        if (why) *why = QStringLiteral("文件大于 %1 字节").arg(maxBytes);
        return std::nullopt;
    }
    if (file.error() != QFileDevice::NoError) {
        if (why) *why = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

}  // namespace ostrivan
