/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QByteArray>
#include <QString>

namespace ostrivan::data {

// A data link file is a few hundred bytes; anything over this is refused unread.
constexpr qint64 kMaxDataLinkBytes = 1024 * 1024;

// A data link (.udl) file: an "[oledb]" line, ";" comment lines, then one initstring line.
// Windows writes them in UTF-16LE with a BOM; files without a BOM, UTF-8 and 8-bit (GBK)
// files are read as well.
class DataLinkFile {
public:
    // The initstring of the file's bytes; `shownPath` names the file in errors.
    static QString initStringOf(const QByteArray& bytes, const QString& shownPath);
    // Reads the file at the local path; errors name `shownPath` (the path as the caller wrote it).
    static QString read(const QString& localPath, const QString& shownPath);
    // The bytes Windows writes for an initstring (UTF-16LE, BOM, header and comment line).
    static QByteArray windowsBytes(const QString& initString);
};

}  // namespace ostrivan::data
