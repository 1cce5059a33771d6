/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QList>

#include <unordered_map>
#include <vector>

#include "engine/Document.h"

class QPaintDevice;

namespace ostrivan::render {

// The glyph runs of each line of a document's text runs, shaped once per run and kept by the
// painter that draws them (the header's runs repeat on every page). One cache serves one
// document on one thread; shaping for a device of another resolution starts it afresh.
// A line the shaper would only lay glyph after glyph (a face without kerning or substitution
// tables, characters it has, no marks or controls: the workers' names and figures) is put
// together from the glyph and advance of each character as earlier lines were shaped, which
// gives the same runs as shaping the line without its cost.
class ShapedLines {
public:
    // Glyph runs of each line of `run` in `font` on `device`, left to right.
    const std::vector<QList<QGlyphRun>>& of(const engine::TextRun& run, const QFont& font,
                                            const QPaintDevice& device);
    // Drops the lines kept for `run`, which is about to be freed: a run made later at its
    // address must not be taken for it.
    void forget(const engine::TextRun& run) { lines_.erase(&run); }

private:
    // A document font's face with the glyph and advance (in 1/64 pixel, the shaper's unit) of
    // each character its shaped lines showed.
    struct Face {
        bool additive = false;
        QRawFont raw;
        double y = 0;
        std::unordered_map<char16_t, std::pair<quint32, int>> characters;  // (not QHash: app/QtKeyHash.h)
    };
    Face& face(int font, const QFont& qfont, QPaintDevice* device);
    // The runs of `line` from its characters' glyphs; false when one is not known.
    bool additiveLine(Face& face, const QString& line, QList<QGlyphRun>& out) const;
    // Keeps the glyphs and advances of a line shaped whole.
    static void learn(Face& face, const QString& line, const QList<QGlyphRun>& shaped);

    int dpiX_ = 0, dpiY_ = 0;
    std::unordered_map<const engine::TextRun*, std::vector<QList<QGlyphRun>>> lines_;
    std::unordered_map<int, Face> faces_;
};

}  // namespace ostrivan::render
