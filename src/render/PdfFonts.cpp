// SPDX-License-Identifier: Apache-2.0
#include "render/PdfFonts.h"

#include <cmath>

#include "app/Error.h"
#include "render/FontSubset.h"
#include "render/PdfObjects.h"

namespace ostrivan::render {

using pdf::hex16;

// Turns shaped glyph runs into two-byte PDF codes and writes the fonts behind them as embedded
// subsets. encode() finds each run's face through fontOf() and gets its codes from code(), which
// records the glyph and the character it stands for. write() reads those records to build the
// subset, the widths and the Unicode map, so a font is written after all its text is encoded.
// TrueType codes count up in order of first use, while CFF codes are the face's own glyph numbers.
// A face that cannot be read, or a glyph that gets no code, makes encode() return false.
int PdfFonts::EmbeddedFont::code(quint32 glyph, char32_t character) {
    // The missing glyph is code 0 in both kinds of font and is not recorded here; encode() keeps
    // its character with the run.
    if (glyph == 0) return 0;
    if (cff) {
        if (glyph > 0xFFFF) return -1;
        // A CFF glyph has one code and so one character: the first known one stays, and a glyph
        // first met without a character takes a later one.
        auto [at, added] = shown.try_emplace(glyph, character);
        if (!added && at->second == 0) at->second = character;
        return int(glyph);
    }
    // The key joins glyph and character, so one glyph shown for two characters gets two codes and
    // each copies out as its own character.
    const quint64 key = (quint64(glyph) << 32) | character;
    if (const auto found = numbers.find(key); found != numbers.end()) return found->second;
    if (glyphs.size() >= 0xFFFF) return -1;
    const auto n = quint16(glyphs.size());
    glyphs.push_back(glyph);
    characters.push_back(character);
    numbers.emplace(key, n);
    return n;
}

// PDF widths are thousandths of an em: an advance of 1229 at 2048 units per em gives 600.
int PdfFonts::EmbeddedFont::width(int code) const {
    return int(std::lround(program->advance(glyphOf(code)) * 1000.0 / program->unitsPerEm()));
}

int PdfFonts::fontOf(const QRawFont& raw) {
    if (const auto known = byRaw_.find(raw); known != byRaw_.end()) return known->second;
    int index = -1;
    if (std::shared_ptr<FontProgram> program = FontProgram::of(raw)) {
        // Raw fonts that share a program, such as two sizes of one face, share one embedded font
        // and its codes.
        if (const auto same = byProgram_.find(program.get()); same != byProgram_.end()) {
            index = same->second;
        } else {
            index = int(fonts_.size());
            EmbeddedFont font;
            font.program = program;
            font.raw = raw;
            font.cff = program->outlines() == FontProgram::Outlines::Cff;
            fonts_.push_back(std::move(font));
            byProgram_.emplace(program.get(), index);
        }
    }
    // Failures are kept too, as -1, so an unusable face is not read again.
    byRaw_.emplace(raw, index);
    return index;
}

bool PdfFonts::encode(const QString& line, const QList<QGlyphRun>& runs, std::vector<EncodedRun>& out) {
    // UCS-4 makes a character beyond U+FFFF one element, as glyphFor expects.
    const QList<uint> text = line.toUcs4();
    out.resize(size_t(runs.size()));
    // The missing characters are worked out at most once a line, at its first glyph 0, and handed
    // out in order across all its runs.
    std::vector<char32_t> missing;
    size_t nextMissing = 0;
    bool missingKnown = false;
    for (qsizetype r = 0; r < runs.size(); ++r) {
        const QList<quint32> glyphs = runs[r].glyphIndexes();
        EncodedRun& encoded = out[size_t(r)];
        encoded.codes.reserve(size_t(glyphs.size()));
        if (glyphs.isEmpty()) continue;
        const QRawFont raw = runs[r].rawFont();
        encoded.font = fontOf(raw);
        if (encoded.font < 0) return false;
        EmbeddedFont& font = fonts_[size_t(encoded.font)];
        FontProgram& program = *font.program;
        // The cursor follows the text, so repeated glyphs pair with successive characters. Where
        // nothing matches after it, the second loop looks before it and leaves it in place, as for
        // glyphs out of text order. A glyph that matches nowhere, such as a ligature, keeps
        // character 0.
        qsizetype cursor = 0;
        for (const quint32 g : glyphs) {
            if (g == 0) {
                if (!missingKnown) {
                    missingKnown = true;
                    if (!missingCharacters(text, runs, missing)) return false;
                }
                encoded.codes.push_back(0);
                // When there are more missing glyphs than missing characters, the rest get 0.
                encoded.missing.push_back(nextMissing < missing.size() ? missing[nextMissing++] : 0);
                continue;
            }
            char32_t character = 0;
            for (qsizetype j = cursor; j < text.size() && !character; ++j)
                if (program.glyphFor(raw, text[j]) == g) {
                    character = text[j];
                    cursor = j + 1;
                }
            for (qsizetype j = 0; j < cursor && !character; ++j)
                if (program.glyphFor(raw, text[j]) == g) character = text[j];
            const int code = font.code(g, character);
            if (code < 0) return false;
            encoded.codes.push_back(quint16(code));
        }
    }
    return true;
}

// The printable characters of a line that none of its faces has, in reading order.
bool PdfFonts::missingCharacters(const QList<uint>& text, const QList<QGlyphRun>& runs,
                                 std::vector<char32_t>& out) {
    for (const uint code : text) {
        const char32_t ch = code;
        // Spaces, controls and the characters the shaper hides (formats, variation selectors)
        // show no glyph of their own.
        const QChar::Category category = QChar::category(ch);
        const bool selector = (ch >= 0xFE00 && ch <= 0xFE0F) || (ch >= 0xE0100 && ch <= 0xE01EF) ||
                              (ch >= 0x180B && ch <= 0x180F) || ch == 0x034F;
        if (QChar::isSpace(ch) || category == QChar::Other_Control || category == QChar::Other_Format ||
            selector)
            continue;
        bool somewhere = false;
        // One face of the line having the character is enough; it then does not count as missing,
        // even if another run shows glyph 0.
        for (const QGlyphRun& run : runs) {
            if (run.glyphIndexes().isEmpty()) continue;
            const QRawFont raw = run.rawFont();
            const int f = fontOf(raw);
            if (f < 0) return false;
            somewhere |= fonts_[size_t(f)].program->glyphFor(raw, ch) != 0;
        }
        if (!somewhere) out.push_back(ch);
    }
    return true;
}

// Fills five consecutive object numbers, which the caller must have set aside: the Type0 font at
// `first`, then its descendant font, descriptor, font file and Unicode map.
void PdfFonts::write(int index, PdfObjects& objects, int first) {
    EmbeddedFont& font = fonts_[size_t(index)];
    QByteArray& file = objects.bytes();
    const FontProgram& program = *font.program;
    std::vector<quint32> cffGlyphs;
    if (font.cff) {
        // code() never records glyph 0, so it is added here.
        cffGlyphs.push_back(0);
        for (const auto& [glyph, character] : font.shown) cffGlyphs.push_back(glyph);
    }
    // This comes before the name and widths because subset() may append the parts of composite
    // glyphs to font.glyphs. From then on glyphs and characters can differ in length, so no more
    // text may be encoded with this font.
    const QByteArray face = font.cff ? program.cffSubset(cffGlyphs) : program.subset(font.glyphs);
    if (face.isEmpty())
        throw Error(QStringLiteral("字体“%1”的字形数据不完整,无法嵌入 PDF").arg(program.postScriptName()));
    // Subset tag: six letters from the glyph set, so two different subsets never share a name.
    const std::vector<quint32>& used = font.cff ? cffGlyphs : font.glyphs;
    size_t h = qHashRange(used.begin(), used.end(), size_t(program.glyphCount()));
    QByteArray name;
    // Each letter is one base-26 digit, lowest first: a hash of 27 gives BBAAAA.
    for (int k = 0; k < 6; ++k, h /= 26) name.append(char('A' + h % 26));
    name.append('+').append(program.postScriptName().toLatin1());
    const double scale = 1000.0 / program.unitsPerEm();
    auto scaled = [&](int v) { return QByteArray::number(std::lround(v * scale)); };

    objects.begin(first);
    file.append("<< /Type /Font /Subtype /Type0 /BaseFont /").append(name);
    // For a CFF descendant the PDF format joins the font's name and the encoding's name here; a
    // TrueType one uses the plain name.
    if (font.cff) file.append("-Identity-H");
    file.append(" /Encoding /Identity-H /DescendantFonts [").append(QByteArray::number(first + 1));
    file.append(" 0 R] /ToUnicode ").append(QByteArray::number(first + 4)).append(" 0 R >>");
    objects.end();
    objects.begin(first + 1);
    file.append("<< /Type /Font /Subtype ").append(font.cff ? "/CIDFontType0" : "/CIDFontType2");
    file.append(" /BaseFont /").append(name);
    file.append(" /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>");
    file.append(" /FontDescriptor ").append(QByteArray::number(first + 2)).append(" 0 R");
    // The subset's glyphs are numbered in code order, so a code is already the glyph's index in
    // the embedded file.
    if (!font.cff) file.append(" /CIDToGIDMap /Identity");
    file.append(" /W [");
    if (font.cff) {
        // The glyphs shown, by their own numbers: runs of consecutive numbers share one list.
        quint32 next = 0;
        bool open = false;
        for (const quint32 g : cffGlyphs) {
            // Glyphs 0, 5, 6, 9 give the lists 0 [w ] 5 [w w ] 9 [w ]; `next` is the number that
            // would continue the open list.
            if (!open || g != next) {
                if (open) file.append("] ");
                file.append(QByteArray::number(g)).append(" [");
                open = true;
            }
            file.append(QByteArray::number(font.width(int(g)))).append(' ');
            next = g + 1;
        }
        if (open) file.append(']');
    } else {
        // TrueType codes run from 0 without gaps, so one list holds all the widths, the appended
        // parts included.
        file.append("0 [");
        for (size_t n = 0; n < font.glyphs.size(); ++n)
            file.append(QByteArray::number(font.width(int(n)))).append(' ');
        file.append(']');
    }
    file.append("] >>");
    objects.end();
    objects.begin(first + 2);
    const int* box = program.box();
    file.append("<< /Type /FontDescriptor /FontName /").append(name).append(" /Flags 4 /FontBBox [");
    file.append(scaled(box[0])).append(' ').append(scaled(box[1])).append(' ');
    file.append(scaled(box[2])).append(' ').append(scaled(box[3]));
    file.append("] /ItalicAngle 0 /Ascent ").append(scaled(program.ascent()));
    file.append(" /Descent ").append(scaled(program.descent()));
    file.append(" /CapHeight ").append(scaled(program.capHeight()));
    file.append(" /StemV 80 ").append(font.cff ? "/FontFile3 " : "/FontFile2 ");
    file.append(QByteArray::number(first + 3)).append(" 0 R >>");
    objects.end();
    if (font.cff)
        objects.stream(first + 3, " /Subtype /CIDFontType0C", face);
    else
        objects.stream(first + 3, " /Length1 " + QByteArray::number(face.size()), face);
    objects.stream(first + 4, "", toUnicode(font));
}

// Each code's character as this file shows it; a glyph no text of the file explains (a
// shaped form) takes the lowest character the face maps to it.
QByteArray PdfFonts::toUnicode(EmbeddedFont& font) {
    QByteArray map(
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
    std::vector<std::pair<quint16, char32_t>> entries;
    FontProgram& program = *font.program;
    auto add = [&](quint16 code, quint32 glyph, char32_t ch) {
        // The whole-face lookup is made only for glyphs recorded without a character. If it finds
        // none either, the code gets no entry.
        if (!ch) ch = program.characterOf(font.raw, glyph);
        if (ch) entries.emplace_back(code, ch);
    };
    if (font.cff) {
        for (const auto& [glyph, character] : font.shown) add(quint16(glyph), glyph, character);
    } else {
        // Codes only: the parts of composite glyphs the subset appended are never shown alone.
        for (size_t n = 1; n < font.characters.size(); ++n)
            add(quint16(n), font.glyphs[n], font.characters[n]);
    }
    // A CMap allows at most 100 entries in a block, so 250 entries make blocks of 100, 100 and 50.
    for (size_t start = 0; start < entries.size(); start += 100) {
        const size_t stop = std::min(entries.size(), start + 100);
        map.append(QByteArray::number(qulonglong(stop - start))).append(" beginbfchar\n");
        for (size_t k = start; k < stop; ++k) {
            map.append('<');
            hex16(map, entries[k].first);
            map.append("> <");
            const char32_t ch = entries[k].second;
            // The map's values are UTF-16, so characters beyond U+FFFF become a surrogate pair:
            // U+1F600 leaves 0xF600, which gives D83D and DE00.
            if (ch > 0xFFFF) {
                hex16(map, 0xD800 + ((ch - 0x10000) >> 10));
                hex16(map, 0xDC00 + ((ch - 0x10000) & 0x3FF));
            } else {
                hex16(map, ch);
            }
            map.append(">\n");
        }
        map.append("endbfchar\n");
    }
    map.append("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    return map;
}

}  // namespace ostrivan::render
