/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QRawFont>
#include <QString>

#include <unordered_map>

class QPaintDevice;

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

// The metrics of one font on one device, with the width of a line of text as the shaper gives it.
// Where the shaper could only add up the characters' advances (a face without kerning or
// substitution tables, characters it has, no marks or controls) the width is summed from advances
// kept per character, which is the same figure without shaping the text again; any other text is
// shaped.
class TextWidths {
public:
    TextWidths(const QFont& font, const QPaintDevice* device);
    // Throws std::bad_alloc when the shaper found no memory for text that shows (shapedWidth).
    double advance(const QString& text);
    const QFontMetricsF& metrics() const { return metrics_; }
    double ascent() const { return ascent_; }
    double height() const { return height_; }
    double lineSpacing() const { return lineSpacing_; }

private:
    QFontMetricsF metrics_;
    QRawFont face_;
    bool additive_ = false;
    double ascent_, height_, lineSpacing_;
    // Negative: the character needs shaping. (Not QHash: app/QtKeyHash.h.)
    std::unordered_map<char16_t, double> advances_;
};

// How many characters of text show: not spaces, controls, format characters or marks.
qsizetype visibleCharacterCount(const QString& text);

// `width`, as Qt measured `text`: Qt shapes through HarfBuzz, which gives nothing when it finds no
// memory, and Qt says nothing; text that shows and measures 0 did not get its memory, and is
// std::bad_alloc here (else it would be laid out as if it took no room).
double shapedWidth(double width, const QString& text);

}  // namespace ostrivan::engine
