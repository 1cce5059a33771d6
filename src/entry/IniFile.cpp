// SPDX-License-Identifier: Apache-2.0
#include "entry/IniFile.h"

#include <QStringList>

#include "app/Error.h"
#include "app/GbkText.h"
#include "app/PlainFile.h"
#include "app/WindowsPath.h"

namespace ostrivan {

namespace {

// The platform's blanks around names and values, Ctrl-Z (an old end-of-file mark) among them.
bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\v' || u == u'\f' || u == 0x1A;
}

QStringView trimmed(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.sliced(b, e - b);
}

// Names match as the platform's profile functions match them: letter by letter through the simple
// upper-case mapping (ASCII, Greek, Cyrillic, full-width Latin; Chinese has no case). Folding
// decoded text, not GBK bytes, keeps a trail byte that looks like an ASCII letter from folding.
bool sameName(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && a[i].toUpper() != b[i].toUpper()) return false;
    return true;
}

QString cutToGbkBytes(const QString& value, int maxBytes) {
    const QByteArray gbk = toGbk(value);
    if (gbk.size() <= maxBytes) return value;
    qsizetype end = 0;
    while (end < gbk.size()) {
        const qsizetype width = static_cast<unsigned char>(gbk[end]) >= 0x81 ? 2 : 1;
        if (end + width > maxBytes) break;
        end += width;
    }
    return fromGbk(std::string_view(gbk.constData(), static_cast<size_t>(end)));
}

// The value as the platform hands it out: one pair of enclosing quotes removed.
QString unquoted(QStringView value) {
    if (value.size() >= 2) {
        const QChar q = value.front();
        if ((q == u'"' || q == u'\'') && value.back() == q)
            return value.sliced(1, value.size() - 2).toString();
    }
    return value.toString();
}

}  // namespace

IniFile::IniFile(const QString& fileName) : fileName_(fileName) {}

QString IniFile::localPath(const QString& fileName) {
    if (fileName.isEmpty()) return {};
    try {
        if (!fileName.contains(u'/') && !fileName.contains(u'\\') && !isDrivePath(fileName))
            return windowsFolderFile(fileName);
        return toLocalPath(fileName);
    } catch (const Error&) {
        // A drive with no local folder: no such file, which the host's INI reading takes as empty.
        return {};
    }
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    const QString path = localPath(fileName_);
    // A file that cannot be read, or is no plain file, reads as empty, as the platform's INI
    // reading takes it.
    const QByteArray bytes = path.isEmpty() ? QByteArray() : readPlainFile(path).value_or(QByteArray());
    return valueIn(bytes, section, key, defaultValue);
}

QString IniFile::valueIn(const QByteArray& bytes, const QString& section, const QString& key,
                         const QString& defaultValue) {
    const QString fallback = cutToGbkBytes(defaultValue, MaxValueBytes);
    const QString text = fromGbk(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    const QStringView wantedSection = trimmed(section);
    const QStringView wantedKey = trimmed(key);
    bool inSection = false;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r') ++end;
        const QStringView line = trimmed(QStringView(text).sliced(pos, end - pos));
        pos = end + 1;
        if (line.isEmpty() || line.front() == u';') continue;
        // "[name" without its ']' is no section header; the platform takes it as a key line.
        const qsizetype close = line.front() == u'[' ? line.lastIndexOf(u']') : -1;
        if (close > 0) {
            if (inSection) break;  // the first section of the name was searched in vain
            inSection = sameName(trimmed(line.sliced(1, close - 1)), wantedSection);
            continue;
        }
        if (!inSection) continue;
        const qsizetype eq = line.indexOf(u'=');
        const QStringView name = trimmed(eq < 0 ? line : line.left(eq));
        if (!sameName(name, wantedKey)) continue;
        if (eq < 0) return fallback;
        return cutToGbkBytes(unquoted(trimmed(line.sliced(eq + 1))), MaxValueBytes);
    }
    return fallback;
}

}  // namespace ostrivan
