#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include "engine/Report.h"

namespace ostrivan::engine {

// Builds a report from a report-layout document (JSON; docs/layout-format.md). `source` names
// the document in error texts. Throws ostrivan::Error naming the source and the faulty entry.
std::unique_ptr<Report> readLayout(const QByteArray& json, const QString& source);

// The same from a file or a Qt resource path.
std::unique_ptr<Report> readLayoutFile(const QString& path);

}  // namespace ostrivan::engine
