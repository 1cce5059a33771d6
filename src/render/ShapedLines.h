#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QList>

#include <memory>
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
    // The same, the cache holding `run` while it keeps its lines, so that no other run can come
    // to its address while they are kept.
    const std::vector<QList<QGlyphRun>>& of(const std::shared_ptr<const engine::TextRun>& run, const QFont& font,
                                            const QPaintDevice& device);
    // Drops the lines of runs held (by the second `of`) only by this cache: runs of pages whose
    // items are gone. The faces and their characters stay. Called after each page, it looks
    // only once the cache has doubled, so the cache stays within twice what others hold.
    void releaseUnheld();

private:
    struct Shaped {
        std::shared_ptr<const engine::TextRun> run;  // empty when the caller keeps the run alive
        std::vector<QList<QGlyphRun>> lines;
    };
    const std::vector<QList<QGlyphRun>>& shape(const engine::TextRun& run,
                                               const std::shared_ptr<const engine::TextRun>& holder,
                                               const QFont& font, const QPaintDevice& device);
    // A document font's face with the glyph and advance (in 1/64 pixel, the shaper's unit) of
    // each character its shaped lines showed.
    struct Face {
        bool additive = false;
        QRawFont raw;
        double y = 0;
        QHash<char16_t, std::pair<quint32, int>> characters;
    };
    Face& face(int font, const QFont& qfont, QPaintDevice* device);
    // The runs of `line` from its characters' glyphs; false when one is not known.
    bool additiveLine(Face& face, const QString& line, QList<QGlyphRun>& out) const;
    // Keeps the glyphs and advances of a line shaped whole.
    static void learn(Face& face, const QString& line, const QList<QGlyphRun>& shaped);

    int dpiX_ = 0, dpiY_ = 0;
    std::unordered_map<const engine::TextRun*, Shaped> lines_;
    size_t keptAfterRelease_ = 0;
    std::unordered_map<int, Face> faces_;
};

}  // namespace ostrivan::render
