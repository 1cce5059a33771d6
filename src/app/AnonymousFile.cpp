// SPDX-License-Identifier: Apache-2.0
#include "app/AnonymousFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/Error.h"

namespace ostrivan {

namespace {

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

AnonymousFile::AnonymousFile(const QString& what) : what_(what) {
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    // O_TMPFILE creates an inode without a directory entry, which the kernel frees once its last
    // descriptor closes. Any failure here leads to the named fallback below.
    fd_ = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) return;
    QTemporaryFile named(QDir::tempPath() + QStringLiteral("/ostrivan-XXXXXX"));
    named.setAutoRemove(false);
    if (!named.open())
        throw Error(QStringLiteral("无法在临时文件夹“%1”建立%2的临时文件:%3").arg(QDir::tempPath(), what_, named.errorString()));
    const QByteArray path = QFile::encodeName(named.fileName());
    // This second descriptor must exist before the unlink: it keeps the inode alive after `named`
    // closes its own.
    fd_ = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    // Saved at once, since unlink may overwrite errno.
    const int openError = errno;
    ::unlink(path.constData());
    if (fd_ < 0)
        throw Error(QStringLiteral("无法打开%1的临时文件“%2”:%3").arg(what_, named.fileName(), reason(openError)));
}

AnonymousFile::~AnonymousFile() {
    if (fd_ >= 0) ::close(fd_);
}

void AnonymousFile::write(qint64 offset, const char* data, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        // pwrite may take fewer bytes than asked: if 6 of 10 go through, the next round writes 4
        // at offset + 6.
        const ssize_t n = ::pwrite(fd_, data + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 sets no errno, so it is reported as ENOSPC.
        if (n <= 0)
            throw Error(QStringLiteral("%1的临时文件(在“%2”)写不进去:%3")
                            .arg(what_, QDir::tempPath(), reason(n < 0 ? errno : ENOSPC)));
        done += n;
    }
}

bool AnonymousFile::read(qint64 offset, char* data, qint64 size) const {
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, data + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // End of file and a read error both give false; `data` may then be partly filled.
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace ostrivan
