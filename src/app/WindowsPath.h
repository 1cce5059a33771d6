/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

namespace ostrivan {

// The host and its files name Windows paths ("c:\valmo\orbeck.UDL"). Drive C: stands for a local
// folder: $OSTRIVAN_DRIVE_C, else /var/lib/ostrivan/drive_c.
QString driveCFolder();

// True for "c:\...", "C:/..." and other drive-letter paths.
bool isDrivePath(const QString& path);

// Maps a path to the local file system. Drive-C paths go under driveCFolder(), every component
// matched without regard to case as Windows does; other paths only get their backslashes turned
// into slashes. A component that does not exist is kept as written, so the result names what was
// tried. Throws ostrivan::Error for a drive other than C:.
QString toLocalPath(const QString& path);

// A file name without a folder, as the INI functions take it: it lives in the Windows folder.
QString windowsFolderFile(const QString& fileName);

// toLocalPath, then the file must exist; the error names both the Windows path and the local one.
QString resolveExistingFile(const QString& path, const QString& whatFile);

}  // namespace ostrivan
