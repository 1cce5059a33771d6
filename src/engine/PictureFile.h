#pragma once

#include <QImage>
#include <QString>

namespace ostrivan::engine {

// Largest picture file a layout may name, and the most pixels it may decode to.
constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;
constexpr qint64 kMaxPicturePixels = 40'000'000;

// The file a layout names by a path relative to its folder `baseDir` (a picture, a subreport): no
// absolute path, no "..", and inside that folder once links are followed. Empty on failure, with
// `why` saying what is wrong, `what` naming the file's use ("图片").
QString fileBesideLayout(const QString& baseDir, const QString& relativePath, const QString& what, QString* why);

// Reads a PNG or JPEG picture that a layout names by a path relative to its folder `baseDir`:
// no absolute path, no "..", and the file must lie inside that folder once links are followed.
// Read as a plain file of at most kMaxPictureBytes. On failure returns a null image and sets
// `why` to what is wrong (the file named).
QImage readPictureFile(const QString& baseDir, const QString& relativePath, QString* why);

}  // namespace ostrivan::engine
