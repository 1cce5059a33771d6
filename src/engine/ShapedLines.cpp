#include "engine/ShapedLines.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QImage>
#include <QPaintDevice>
#include <QTextLayout>

namespace ostrivan::engine {

namespace {

constexpr int MeasuringDpi = 1200;

}  // namespace

const QPaintDevice& measuringDevice() {
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_Mono);
        const int dotsPerMeter = int(std::lround(MeasuringDpi / 0.0254));
        i.setDotsPerMeterX(dotsPerMeter);
        i.setDotsPerMeterY(dotsPerMeter);
        return i;
    }();
    return image;
}

const std::vector<QList<QGlyphRun>>& ShapedLines::of(const TextRun& run, const QFont& font,
                                                     const QPaintDevice& device) {
    if (dpiX_ != device.logicalDpiX() || dpiY_ != device.logicalDpiY()) {
        lines_.clear();
        dpiX_ = device.logicalDpiX();
        dpiY_ = device.logicalDpiY();
    }
    auto [at, added] = lines_.try_emplace(&run);
    if (!added) return at->second;
    std::vector<QList<QGlyphRun>>& shaped = at->second;
    shaped.reserve(run.lines.size());
    // QTextLayout wants a non-const device; it only reads its metrics.
    QPaintDevice* metrics = const_cast<QPaintDevice*>(&device);
    // One unwrapped line each: a tab moves on to the next tab stop, as when the line was measured.
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    for (const TextLine& line : run.lines) {
        QTextLayout layout(line.text, font, metrics);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine l = layout.createLine();
        l.setLineWidth(std::numeric_limits<float>::max());
        l.setPosition(QPointF(0, -l.ascent()));
        layout.endLayout();
        // Qt hands back one run per font in no fixed order; drawn left to right, a line mixing
        // fonts stays one word for text extraction.
        QList<QGlyphRun> glyphs = layout.glyphRuns();
        std::sort(glyphs.begin(), glyphs.end(), [](const QGlyphRun& a, const QGlyphRun& b) {
            const qreal ax = a.positions().isEmpty() ? 0 : a.positions().first().x();
            const qreal bx = b.positions().isEmpty() ? 0 : b.positions().first().x();
            return ax < bx;
        });
        shaped.push_back(std::move(glyphs));
    }
    return shaped;
}

}  // namespace ostrivan::engine
