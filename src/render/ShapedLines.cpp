// SPDX-License-Identifier: Apache-2.0
#include "render/ShapedLines.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_map>

#include <QFontDatabase>
#include <QHash>
#include <QPaintDevice>
#include <QRawFont>
#include <QTextLayout>

#include "app/QtKeyHash.h"
#include "engine/Fonts.h"

namespace ostrivan::render {

using engine::TextLine;
using engine::TextRun;

namespace {

// True when the face has OpenType tables and outlines a PDF can embed (glyf or CFF); asked once
// per face, since Qt copies a table out on every call.
bool hasTables(const QRawFont& face) {
    // Never destroyed: faces must not be released after the application object at exit.
    static auto& known = *new std::unordered_map<QRawFont, bool, QtKeyHash>;
    if (const auto found = known.find(face); found != known.end()) return found->second;
    const bool tables = !face.fontTable("head").isEmpty() &&
                        (!face.fontTable("loca").isEmpty() || !face.fontTable("CFF ").isEmpty());
    known.emplace(face, tables);
    return tables;
}

// The same family and style from another foundry, with OpenType tables, for a face Qt took from
// a Type 1 file (fonts-urw-base35 installs each face both ways): a PDF can embed a subset of the
// one and not of the other. Invalid when there is none.
QRawFont openTypeSibling(const QRawFont& face) {
    // Never destroyed, as above.
    static auto& siblings = *new std::unordered_map<QString, QRawFont, QtKeyHash>;
    const QString key = face.familyName() + u'\n' + face.styleName();
    if (const auto known = siblings.find(key); known != siblings.end()) return known->second;
    QString family = face.familyName();
    if (family.endsWith(u']') && family.contains(QStringLiteral(" [")))
        family.truncate(family.lastIndexOf(QStringLiteral(" [")));
    QRawFont found;
    for (const QString& candidate : QFontDatabase::families()) {
        if (candidate == face.familyName() || !candidate.startsWith(family + QStringLiteral(" [")) ||
            !candidate.endsWith(u']'))
            continue;
        QFont font(candidate);
        font.setStyleName(face.styleName());
        font.setWeight(QFont::Weight(face.weight()));
        font.setStyle(face.style());
        font.setPixelSize(100);
        font.setHintingPreference(QFont::PreferNoHinting);
        QRawFont raw = QRawFont::fromFont(font);
        if (raw.isValid() && raw.styleName() == face.styleName() && hasTables(raw)) {
            found = raw;
            break;
        }
    }
    siblings.insert_or_assign(key, found);
    return found;
}

// A glyph run in a face without OpenType tables moves to its sibling, glyph for glyph by the
// characters of `line` they show, at the positions the line was measured with.
void toSibling(QGlyphRun& run, const QString& line) {
    const QRawFont face = run.rawFont();
    if (!face.isValid() || hasTables(face)) return;
    QRawFont sibling = openTypeSibling(face);
    if (!sibling.isValid()) return;
    sibling.setPixelSize(face.pixelSize());
    const QList<uint> text = line.toUcs4();
    QList<quint32> glyphs = run.glyphIndexes();
    qsizetype cursor = 0;
    for (quint32& g : glyphs) {
        if (g == 0) continue;
        bool moved = false;
        for (qsizetype j = cursor; j < text.size() && !moved; ++j) {
            const char32_t ch = text[j];
            const QString one = QString::fromUcs4(&ch, 1);
            const QList<quint32> own = face.glyphIndexesForString(one);
            if (own.size() != 1 || own[0] != g) continue;
            const QList<quint32> other = sibling.glyphIndexesForString(one);
            if (other.size() != 1 || other[0] == 0) return;  // the sibling lacks it: keep the face
            g = other[0];
            cursor = j + 1;
            moved = true;
        }
        if (!moved) return;  // a shaped form no character explains: keep the face
    }
    run.setRawFont(sibling);
    run.setGlyphIndexes(glyphs);
}

}  // namespace

namespace {

// One line laid out unwrapped from x 0 with its baseline at y 0: a tab moves on to the next tab
// stop, as when the line was measured; a right-to-left line starts at 0 too.
QList<QGlyphRun> shapeLine(const QString& text, const QFont& font, QPaintDevice* device) {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    QTextLayout layout(text, font, device);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine l = layout.createLine();
    l.setLineWidth(1e6);  // wider than any paper, so the line is never cut
    l.setPosition(QPointF(0, -l.ascent()));
    layout.endLayout();
    QList<QGlyphRun> runs = layout.glyphRuns();
    // Qt shapes through HarfBuzz; when that finds no memory, Qt puts one missing glyph (0) in place
    // of the whole piece of text and says nothing, and the page would come out without it. A face
    // without the characters gives a missing glyph for each: fewer glyphs than the characters that
    // show, all of them missing, is the shaper's failure. (A line mixing scripts whose one piece
    // failed is not told from a line with a missing character.)
    qsizetype glyphs = 0;
    bool anyGlyph = false;
    for (const QGlyphRun& run : runs)
        for (const quint32 glyph : run.glyphIndexes()) {
            ++glyphs;
            anyGlyph = anyGlyph || glyph != 0;
        }
    if (!anyGlyph && glyphs < engine::visibleCharacterCount(text)) throw std::bad_alloc();
    return runs;
}

}  // namespace

ShapedLines::Face& ShapedLines::face(int font, const QFont& qfont, QPaintDevice* device) {
    auto [at, added] = faces_.try_emplace(font);
    Face& f = at->second;
    if (!added) return f;
    // Tables through which the shaper would move or replace glyphs; with none of them a line
    // is its characters' glyphs one after the other.
    const QList<QGlyphRun> probe = shapeLine(QStringLiteral("0"), qfont, device);
    if (probe.size() != 1 || probe[0].glyphIndexes().size() != 1) return f;
    f.raw = probe[0].rawFont();
    f.y = probe[0].positions().value(0).y();
    f.additive = f.raw.isValid() && hasTables(f.raw) && qfont.letterSpacing() == 0.0 && qfont.wordSpacing() == 0.0;
    for (const char* table : {"GPOS", "GSUB", "kern", "morx", "kerx"})
        f.additive = f.additive && f.raw.fontTable(table).isEmpty();
    return f;
}

namespace {

// Two glyph runs' faces are the same face at the same size (each layout hands out a raw font of
// its own, and those do not compare equal).
bool sameFace(const QRawFont& a, const QRawFont& b) {
    return a.isValid() && b.isValid() && a.familyName() == b.familyName() && a.styleName() == b.styleName() &&
           a.weight() == b.weight() && a.style() == b.style() && a.pixelSize() == b.pixelSize();
}

// A character the shaper puts down as one glyph of its own, whatever stands next to it.
bool plainCharacter(QChar c) {
    const QChar::Script script = c.script();
    return !c.isSurrogate() && !c.isMark() && c.category() != QChar::Other_Control &&
           c.category() != QChar::Other_Format && c != u'\t' &&
           (script == QChar::Script_Common || script == QChar::Script_Latin || script == QChar::Script_Han);
}

}  // namespace

bool ShapedLines::additiveLine(Face& f, const QString& line, QList<QGlyphRun>& out) const {
    if (!f.additive || line.isEmpty()) return false;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(line.size());
    positions.reserve(line.size());
    int x = 0;
    for (const QChar c : line) {
        const auto known = f.characters.find(c.unicode());
        if (known == f.characters.end()) return false;
        glyphs.push_back(known->second.first);
        positions.push_back(QPointF(x / 64.0, f.y));
        x += known->second.second;
    }
    QGlyphRun run;
    run.setRawFont(f.raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    out = {run};
    return true;
}

void ShapedLines::learn(Face& f, const QString& line, const QList<QGlyphRun>& shaped) {
    if (!f.additive || shaped.size() != 1 || !sameFace(shaped[0].rawFont(), f.raw)) return;
    const QList<quint32> glyphs = shaped[0].glyphIndexes();
    const QList<QPointF> positions = shaped[0].positions();
    if (glyphs.size() != line.size() || positions.size() != line.size()) return;
    // Each glyph's advance is where the next one starts (in the shaper's 1/64 pixel); the last
    // one's is not known from this line.
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        const QChar c = line[i];
        if (glyphs[i] == 0 || !plainCharacter(c) || positions[i].y() != f.y ||
            f.characters.count(c.unicode()))
            continue;
        const int advance = int(std::lround((positions[i + 1].x() - positions[i].x()) * 64));
        f.characters.emplace(c.unicode(), std::pair<quint32, int>(glyphs[i], advance));
    }
}

const std::vector<QList<QGlyphRun>>& ShapedLines::of(const TextRun& run, const QFont& font,
                                                     const QPaintDevice& device) {
    if (dpiX_ != device.logicalDpiX() || dpiY_ != device.logicalDpiY()) {
        lines_.clear();
        faces_.clear();
        dpiX_ = device.logicalDpiX();
        dpiY_ = device.logicalDpiY();
    }
    auto [at, added] = lines_.try_emplace(&run);
    if (!added) return at->second;
    std::vector<QList<QGlyphRun>>& shaped = at->second;
    shaped.reserve(run.lines.size());
    // QTextLayout wants a non-const device; it only reads its metrics.
    QPaintDevice* metrics = const_cast<QPaintDevice*>(&device);
    Face& f = face(run.font, font, metrics);
    for (const TextLine& line : run.lines) {
        QList<QGlyphRun> glyphs;
        if (additiveLine(f, line.text, glyphs)) {
            shaped.push_back(std::move(glyphs));
            continue;
        }
        // Qt hands back one run per font in no fixed order; drawn left to right, a line mixing
        // fonts stays one word for text extraction.
        glyphs = shapeLine(line.text, font, metrics);
        learn(f, line.text, glyphs);
        for (QGlyphRun& glyphRun : glyphs) toSibling(glyphRun, line.text);
        std::sort(glyphs.begin(), glyphs.end(), [](const QGlyphRun& a, const QGlyphRun& b) {
            const qreal ax = a.positions().isEmpty() ? 0 : a.positions().first().x();
            const qreal bx = b.positions().isEmpty() ? 0 : b.positions().first().x();
            return ax < bx;
        });
        shaped.push_back(std::move(glyphs));
    }
    return shaped;
}

}  // namespace ostrivan::render
