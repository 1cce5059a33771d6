// SPDX-License-Identifier: Apache-2.0
#include "engine/PictureFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

#include <cstring>

#include <zlib.h>

#include "app/BoundedText.h"
#include "app/PlainFile.h"

namespace ostrivan::engine {

namespace {

quint32 bigEndian(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | u[3];
}

// A PNG's chunks whole, each with its checksum, IHDR first and IEND last: libpng reports a
// damaged file on the process's stderr before Qt hears of it, so damage is found here first.
bool wholePng(const QByteArray& bytes) {
    // Starts past the 8-byte signature, which the caller has already matched.
    qsizetype at = 8;
    bool first = true;
    // 12 is a chunk's fixed cost: length, type and checksum, 4 bytes each. It also keeps the
    // subtraction below from going negative.
    while (at + 12 <= bytes.size()) {
        const quint32 length = bigEndian(bytes.constData() + at);
        if (length > 0x7FFFFFFF || qint64(length) > bytes.size() - at - 12) return false;
        const char* type = bytes.constData() + at + 4;
        if (first && std::memcmp(type, "IHDR", 4) != 0) return false;
        first = false;
        // The checksum covers type and data but not the length field, hence length + 4.
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(type), uInt(length + 4));
        if (crc != bigEndian(type + 4 + length)) return false;
        if (std::memcmp(type, "IEND", 4) == 0) return true;
        // A 13-byte IHDR at 8 puts the next chunk at 8 + 12 + 13 = 33.
        at += 12 + qsizetype(length);
    }
    return false;
}

// A JPEG whose last scan runs to its end marker: a file cut short would decode with its lower
// part grey, and no error.
bool wholeJpeg(const QByteArray& bytes) {
    const qsizetype scan = bytes.lastIndexOf("\xff\xda");
    return scan > 0 && bytes.indexOf("\xff\xd9", scan) > scan;
}

}  // namespace

QString pathInside(const QString& baseDir, const QString& relativePath, const QString& what, QString* why) {
    const QStringList parts = relativePath.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    const bool absolute = relativePath.startsWith(u'/') || relativePath.startsWith(u'\\') ||
                          (relativePath.size() >= 2 && relativePath[1] == u':');
    if (relativePath.isEmpty() || absolute || parts.contains(QStringLiteral("..")) ||
        parts.contains(QString())) {
        *why = QStringLiteral("%1“%2”应为布局文件所在文件夹下的相对路径(不含“..”)").arg(what, bounded(relativePath));
        return {};
    }
    if (baseDir.isEmpty()) {
        *why = QStringLiteral("%1“%2”无处可找:布局没有所在的文件夹").arg(what, bounded(relativePath));
        return {};
    }
    const QString path = QDir(baseDir).filePath(parts.join(u'/'));
    // A link inside the folder must not lead out of it.
    const QString folder = QFileInfo(baseDir).canonicalFilePath();
    const QString target = QFileInfo(path).canonicalFilePath();
    if (!target.isEmpty() && !folder.isEmpty() && !target.startsWith(folder + u'/')) {
        *why = QStringLiteral("%1“%2”位于布局文件所在文件夹之外").arg(what, bounded(path));
        return {};
    }
    return path;
}

QImage readPictureFile(const QString& baseDir, const QString& relativePath, QString* why) {
    const QString path = pathInside(baseDir, relativePath, QStringLiteral("图片路径"), why);
    if (path.isEmpty()) return {};
    QString reason;
    const std::optional<QByteArray> bytes = readPlainFile(path, &reason, kMaxPictureBytes);
    if (!bytes) {
        *why = QStringLiteral("图片文件“%1”无法读取:%2").arg(bounded(path), reason);
        return {};
    }
    return decodePicture(*bytes, QStringLiteral("图片文件“%1”").arg(bounded(path)), why);
}

QImage decodePicture(const QByteArray& bytes, const QString& name, QString* why) {
    if (bytes.size() > kMaxPictureBytes) {
        *why = QStringLiteral("%1超过 %2 MB").arg(name).arg(kMaxPictureBytes >> 20);
        return {};
    }
    QByteArray format;
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        format = "png";
    else if (bytes.startsWith("\xff\xd8\xff"))
        format = "jpeg";
    if (format.isEmpty()) {
        *why = QStringLiteral("%1不是 PNG 或 JPEG 图片").arg(name);
        return {};
    }
    if (format == "png" ? !wholePng(bytes) : !wholeJpeg(bytes)) {
        *why = QStringLiteral("%1是损坏或不完整的 %2 图片").arg(name, format == "png" ? "PNG" : "JPEG");
        return {};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPicturePixels) {
        *why = QStringLiteral("%1过大:%2 x %3 像素").arg(name).arg(size.width()).arg(size.height());
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) {
        *why = QStringLiteral("%1无法解码:%2").arg(name, reader.errorString());
        return {};
    }
    return image;
}

}  // namespace ostrivan::engine
