#pragma once

#include <QFont>
#include <QString>

namespace ostrivan::engine {

// A font as a layout names it; sizes in points.
struct FontSpec {
    QString family = QStringLiteral("宋体");
    QString charset = QStringLiteral("GB2312");
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool operator==(const FontSpec&) const = default;
};

// Makes the layouts' Song face resolve on this machine: the project's fontconfig aliases are
// loaded into the running fontconfig (also inside a host whose QApplication already exists)
// and Qt substitutions back them up. Idempotent; needs the application object.
void ensureFonts();

// The QFont a layout font prints with (hinting off, so metrics scale the same on every device).
QFont reportFont(const FontSpec& layoutFont);

// The family Qt actually picks for `layoutFont` (QFontInfo), for checks and messages.
QString resolvedFamily(const FontSpec& layoutFont);

}  // namespace ostrivan::engine
