/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "engine/Report.h"

namespace ostrivan::engine {

// Where a layout comes from, for its error texts and the files it names.
struct LayoutSource {
    QString name;                         // the document in error texts (a file name or path)
    QString jsonPath = QStringLiteral("$");  // path of the layout object within its document
    QString baseDir;                      // folder that pictures are read from (the layout file's)
    QString kind = QStringLiteral("报表布局");  // what the document is, in error texts
    QStringList otherKeys;                // keys of the layout object that the caller reads itself
    int version = 1;                      // the format's version when the object does not say
    int depth = 0;                        // a subreport's nesting (0: the report itself)
};

// Builds a report from a layout object (docs/layout-format.md): `report` and `bands`, and
// `format` / `version` checked when present. A template reader hands in the object it holds
// the layout in, with that object's JSON path, so errors name the entry in the whole document.
// Throws ostrivan::Error naming the source and the faulty entry.
std::unique_ptr<Report> readLayout(const QJsonObject& layout, const LayoutSource& source);

// A whole report-layout document (JSON; `format` and `version` required). `source` names the
// document in error texts; pictures are read from `baseDir`.
std::unique_ptr<Report> readLayout(const QByteArray& json, const QString& source,
                                   const QString& baseDir = {});

// The same from a file or a Qt resource path; pictures are read from the file's folder.
std::unique_ptr<Report> readLayoutFile(const QString& path);

}  // namespace ostrivan::engine
