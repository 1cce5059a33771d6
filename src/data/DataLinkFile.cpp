// SPDX-License-Identifier: Apache-2.0
#include "data/DataLinkFile.h"

#include <QStringConverter>
#include <QStringList>

#include "app/BoundedText.h"
#include "app/Error.h"
#include "app/GbkText.h"
#include "app/PlainFile.h"

namespace ostrivan::data {

namespace {

// Turns the bytes of a data link file into its initstring and writes such bytes too. read fetches
// the file within the size limit and passes it to initStringOf, which has decode settle the
// encoding and then takes the first line that counts. The callers of this helper cut off any BOM
// beforehand.
QString decodeUtf16(const QByteArray& bytes, QStringConverter::Encoding encoding) {
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

// Without a BOM, UTF-16LE shows itself by zero high bytes in the ASCII text ("[\0o\0l\0e\0d\0b\0]\0").
bool looksLikeUtf16Le(const QByteArray& bytes) {
    if (bytes.size() < 4) return false;
    // Looks at 64 bytes at most, rounded down to whole pairs; at 64 bytes, 16 of the 32 high bytes
    // must be zero.
    const qsizetype n = qMin<qsizetype>(bytes.size() & ~1, 64);
    int zeroHigh = 0;
    for (qsizetype i = 1; i < n; i += 2)
        if (bytes[i] == '\0') ++zeroHigh;
    return zeroHigh * 4 >= n;  // at least half of the pairs
}

// The order matters. A BOM settles it, and the UTF-16 guess must precede UTF-8, because ASCII text
// in UTF-16LE is also valid UTF-8, only full of NUL characters. GBK comes last, as it has no mark
// to know it by.
QString decode(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE")) return decodeUtf16(bytes.mid(2), QStringConverter::Utf16LE);
    if (bytes.startsWith("\xFE\xFF")) return decodeUtf16(bytes.mid(2), QStringConverter::Utf16BE);
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (looksLikeUtf16Le(bytes)) return decodeUtf16(bytes, QStringConverter::Utf16LE);
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    // Notepad's "ANSI" on a Chinese Windows is GBK.
    return fromGbk(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

}  // namespace

// Trimming also removes the '\r' of Windows line ends. Lines after the first that counts are
// ignored.
QString DataLinkFile::initStringOf(const QByteArray& bytes, const QString& shownPath) {
    const QString text = decode(bytes);
    for (const QString& rawLine : text.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.compare(QStringLiteral("[oledb]"), Qt::CaseInsensitive) == 0) continue;
        return line;
    }
    throw Error(QStringLiteral("数据链接文件 %1 里没有连接字符串").arg(bounded(shownPath)));
}

QString DataLinkFile::read(const QString& localPath, const QString& shownPath) {
    QString why;
    const std::optional<QByteArray> bytes = readPlainFile(localPath, &why, kMaxDataLinkBytes);
    if (!bytes)
        throw Error(QStringLiteral("无法读取数据链接文件 %1(本地路径 %2): %3")
                        .arg(bounded(shownPath), bounded(localPath), why));
    return initStringOf(*bytes, shownPath);
}

QByteArray DataLinkFile::windowsBytes(const QString& initString) {
    const QString text =
        QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n") + initString +
        QStringLiteral("\r\n");
    // The encoder writes no BOM unless asked to, so it is put in front by hand.
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(encoder.encode(text));
}

}  // namespace ostrivan::data
