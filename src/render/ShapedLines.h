#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>

#include <unordered_map>
#include <vector>

#include "engine/Document.h"

class QPaintDevice;

namespace ostrivan::render {

// The glyph runs of each line of a document's text runs, shaped once per run and kept by the
// painter that draws them (the header's runs repeat on every page). One cache serves one
// document on one thread; shaping for a device of another resolution starts it afresh.
class ShapedLines {
public:
    // Glyph runs of each line of `run` in `font` on `device`, left to right.
    const std::vector<QList<QGlyphRun>>& of(const engine::TextRun& run, const QFont& font,
                                            const QPaintDevice& device);

private:
    int dpiX_ = 0, dpiY_ = 0;
    std::unordered_map<const engine::TextRun*, std::vector<QList<QGlyphRun>>> lines_;
};

}  // namespace ostrivan::render
