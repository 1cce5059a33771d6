/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

namespace ostrivan {

// Reads values of an INI file the way the host's platform reads private-profile files:
// - the file is GBK text of "[section]" and "key=value" lines, ended by LF, CR LF or CR;
// - section and key names are trimmed and matched without regard to letter case (ASCII and the
//   other cased letters of GBK: Greek, Cyrillic, full-width Latin; Chinese has no case);
// - lines whose first non-blank character is ';' are comments; a line without '=' is a key
//   without a value and reads as the default;
// - only the first section of a name is searched, and in it the first line of the key wins;
// - the value is trimmed of blanks, then one pair of enclosing quotes (both " or both ')
//   is removed, then cut to at most 2047 bytes of GBK, never inside a double-byte character;
// - a missing or unreadable file reads as if it were empty; bytes that are not GBK are
//   read as replacement characters, so they simply do not match.
// The file is read at each readString, never kept.
class IniFile {
public:
    // Opening only notes the name; see localPath for where the file is looked for.
    explicit IniFile(const QString& fileName);

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;

    // The same rules over the bytes of a file already read.
    static QString valueIn(const QByteArray& gbkText, const QString& section, const QString& key,
                           const QString& defaultValue);

    // A name without a folder lies in the Windows folder ($OSTRIVAN_DRIVE_C/Windows/name);
    // "c:\..." goes under the drive C: folder; other paths are used as given, with '\' read
    // as a folder separator. Empty when the name cannot be a file here (empty, other drive).
    static QString localPath(const QString& fileName);

    // The longest value handed back, in GBK bytes (the host reads it into 2048 bytes).
    static constexpr int MaxValueBytes = 2047;

private:
    QString fileName_;
};

}  // namespace ostrivan
