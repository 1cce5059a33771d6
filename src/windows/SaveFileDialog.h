/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

class QWidget;

namespace ostrivan::windows {

// The file a preview's pages are saved in, asked with Qt's save dialog (the same on every
// desktop): a PDF, an XLSX or a CSV file, the suffix that of the type chosen when the name has
// none. Empty when the user cancels.
QString askSaveFile(QWidget* parent, const QString& proposed);

// True when nothing is at `path`, or the user agrees to replace the file there ("替换").
bool confirmReplace(QWidget* parent, const QString& path);

}  // namespace ostrivan::windows
