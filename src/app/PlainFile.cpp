/*
 * Reads a whole file into memory, checking its kind before opening it and its size while reading.
 */
#include "app/PlainFile.h"

#include <QFile>
#include <QFileInfo>

namespace ostrivan {

std::optional<QByteArray> readPlainFile(const QString& path, QString* why, qint64 maxBytes) {
    const QFileInfo info(path);
    // A missing path passes this test, so that open() supplies the reason.
    if (info.exists() && !info.isFile()) {
        if (why)
            *why = info.isDir() ? QStringLiteral("这是一个文件夹,不是文件") : QStringLiteral("不是普通文件");
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why) *why = file.errorString();
        return std::nullopt;
    }
    // One byte beyond the limit shows that a file is too large: with a limit of 10, getting 11
    // bytes means refusal.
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
