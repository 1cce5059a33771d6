/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QByteArray>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QString>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/QtKeyHash.h"

namespace ostrivan::render {

class FontProgram;
class PdfObjects;

// One glyph run of a line in codes of its embedded font, made once per run and file.
struct EncodedRun {
    int font = -1;
    std::vector<quint16> codes;
    std::vector<char32_t> missing;  // the character each code 0 stands for, in order (0: none)
};

// The fonts one PDF file embeds: a subset of each face its text was shaped in, as a Type 0
// font with Identity-H codes and a ToUnicode map, so the text extracts as it was printed.
class PdfFonts {
public:
    // The embedded font for a glyph run's face; -1 when the face cannot be embedded here.
    int fontOf(const QRawFont& raw);

    // The codes of a line's glyph runs, each glyph with the character of `line` it shows: the
    // next one in reading order that the face maps to it, so the text layer holds what this
    // file shows whatever the process printed before. A missing glyph stands for the next
    // character no face of the line has. False when a face cannot be embedded.
    bool encode(const QString& line, const QList<QGlyphRun>& runs, std::vector<EncodedRun>& out);

    // The face of embedded font `font`.
    const FontProgram& program(int font) const { return *fonts_[size_t(font)].program; }
    // The advance of `code` in embedded font `font`, in thousandths of the font size.
    int width(int font, int code) const { return fonts_[size_t(font)].width(code); }

    int count() const { return int(fonts_.size()); }
    // Objects of embedded font `font`, five from `first`: the Type 0 font, its CID font, the
    // descriptor, the subset's program and the ToUnicode map.
    void write(int font, PdfObjects& objects, int first);

private:
    // One embedded font: a face and what this file shows of it.
    struct EmbeddedFont {
        std::shared_ptr<FontProgram> program;
        QRawFont raw;      // one size of the face, for its character map
        bool cff = false;  // codes are the face's own glyph numbers (its CFF program keeps them)
        // TrueType: the glyph and the character of each code, code 0 the missing glyph; a glyph
        // that shows two characters in this file gets a code for each, so both extract.
        std::vector<quint32> glyphs{0};
        std::vector<char32_t> characters{0};
        std::unordered_map<quint64, quint16> numbers;  // (not QHash: app/QtKeyHash.h)
        // CFF: each glyph shown, with the first character this file shows it for.
        std::map<quint32, char32_t> shown;

        // The code of `glyph` showing `character` (0: not known); -1 when the codes run out.
        int code(quint32 glyph, char32_t character);
        quint32 glyphOf(int code) const { return cff ? quint32(code) : glyphs[size_t(code)]; }
        // Advance in thousandths of the font size.
        int width(int code) const;
    };

    bool missingCharacters(const QList<uint>& text, const QList<QGlyphRun>& runs, std::vector<char32_t>& out);
    static QByteArray toUnicode(EmbeddedFont& font);

    std::vector<EmbeddedFont> fonts_;
    // Standard maps, as every map a print fills (app/QtKeyHash.h says why).
    std::unordered_map<QRawFont, int, QtKeyHash> byRaw_;
    std::unordered_map<const FontProgram*, int> byProgram_;
};

}  // namespace ostrivan::render
