/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace ostrivan {

// A read-write file without a name in the temporary folder, for what a call keeps beside memory
// (pages packed away, a PDF made ahead of its print): nothing is left behind whatever ends the
// process, a crash included. Where the file system has no such files, a named one removed at once.
// Errors are ostrivan::Error naming the folder and what `what` keeps.
class AnonymousFile {
public:
    explicit AnonymousFile(const QString& what);
    ~AnonymousFile();
    AnonymousFile(const AnonymousFile&) = delete;
    AnonymousFile& operator=(const AnonymousFile&) = delete;

    // `size` bytes at `offset`; a short write (a full disk) throws.
    void write(qint64 offset, const char* data, qint64 size);
    // `size` bytes from `offset`; false when the file holds fewer.
    bool read(qint64 offset, char* data, qint64 size) const;

private:
    QString what_;
    int fd_ = -1;
};

}  // namespace ostrivan
