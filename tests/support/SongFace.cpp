// SPDX-License-Identifier: Apache-2.0
#include "SongFace.h"

#include <QProcess>
#include <QRawFont>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>

namespace ostrivan::test {

namespace {

// Works out line counts, heights and text widths from the metrics of a font file that fc-match
// finds. Raw font values are in pixels at 1200 dpi, and an inch is 254 tenths of a millimetre, so
// 1200 pixels become 254. The constructor sets the pixel size first, because advance() loads the
// face again at that size.
constexpr double kToTenths = 254.0 / 1200;

QRawFont songFace(double pixels) {
    QProcess match;
    match.start(QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{file}"), QStringLiteral("AR PL SungtiL GB")});
    EXPECT_TRUE(match.waitForFinished(60000));
    const QString file = QString::fromUtf8(match.readAllStandardOutput());
    QRawFont raw(file, pixels, QFont::PreferNoHinting);
    EXPECT_TRUE(raw.isValid()) << file.toStdString();
    return raw;
}

}  // namespace

SongFace::SongFace() {
    // Qt sizes a face in whole pixels of the device: 10 pt at 1200 dpi is 167 of them.
    pixels_ = std::round(10.0 * 1200 / 72);
    const QRawFont raw = songFace(pixels_);
    lineHeight = (raw.ascent() + raw.descent()) * kToTenths;
    lineSpacing = (raw.ascent() + raw.descent() + raw.leading()) * kToTenths;
    ascent = raw.ascent() * kToTenths;
    hanAdvance = advance(u"管");
}

int SongFace::lines(int chars, int width) const {
    // The 0.01 keeps a box exactly n characters wide from losing one to rounding. The width must
    // hold at least one character, or the next line divides by zero.
    const int perLine = int(std::floor((width + 0.01) / hanAdvance));
    // Rounds up: 23 characters at 11 a line give 33 / 11 = 3 lines.
    return (chars + perLine - 1) / perLine;
}

int SongFace::height(int n) const {
    // The last line adds its height without leading; the 0.001 stops a rounding error from adding
    // a tenth.
    return n == 0 ? 0 : int(std::ceil((n - 1) * lineSpacing + lineHeight - 0.001));
}

double SongFace::advance(const char16_t* text) const {
    const QRawFont raw = songFace(pixels_);
    double sum = 0;
    for (const QPointF& a : raw.advancesForGlyphIndexes(raw.glyphIndexesForString(QString::fromUtf16(text))))
        sum += a.x();
    return sum * kToTenths;
}

}  // namespace ostrivan::test
