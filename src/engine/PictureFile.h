/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QImage>
#include <QString>

namespace ostrivan::engine {

// Largest picture file a layout may name, and the most pixels it may decode to.
constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;
constexpr qint64 kMaxPicturePixels = 40'000'000;

// Reads a PNG or JPEG picture that a layout names by a path relative to its folder `baseDir`:
// no absolute path, no "..", and the file must lie inside that folder once links are followed.
// Read as a plain file of at most kMaxPictureBytes. On failure returns a null image and sets
// `why` to what is wrong (the file named).
QImage readPictureFile(const QString& baseDir, const QString& relativePath, QString* why);

// The path of `relativePath` inside `baseDir` under the same rules as readPictureFile (relative,
// no "..", links not leading out); empty with `why` set when it breaks one. `what` names the
// path in the message ("图片路径", "图片文件夹").
QString pathInside(const QString& baseDir, const QString& relativePath, const QString& what, QString* why);

// A picture from bytes (a database field's): a whole PNG or JPEG by its signature, of at most
// kMaxPictureBytes and kMaxPicturePixels. `name` says in messages what the bytes are.
QImage decodePicture(const QByteArray& bytes, const QString& name, QString* why);

}  // namespace ostrivan::engine
