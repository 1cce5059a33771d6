/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QRawFont>
#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

struct hb_face_t;

namespace ostrivan::render {

// The outlines of one face, read once per process: every PDF embeds a subset of them, so a
// repeated print pays only for the glyphs it shows.
class FontProgram {
public:
    enum class Outlines { TrueType, Cff };

    // The face behind `font`; nullptr when it has neither TrueType outlines (glyf and loca) nor
    // name-keyed PostScript ones (a CFF table), or its tables do not hold together.
    static std::shared_ptr<FontProgram> of(const QRawFont& font);

    FontProgram() = default;
    ~FontProgram();
    FontProgram(const FontProgram&) = delete;
    FontProgram& operator=(const FontProgram&) = delete;

    Outlines outlines() const { return outlines_; }
    const QString& postScriptName() const { return postScriptName_; }
    int unitsPerEm() const { return unitsPerEm_; }
    int glyphCount() const { return glyphCount_; }
    bool boldFace() const { return bold_; }
    bool italicFace() const { return italic_; }
    int ascent() const { return ascent_; }  // font units
    int descent() const { return descent_; }
    int capHeight() const { return capHeight_; }
    const int* box() const { return box_; }  // xMin, yMin, xMax, yMax in font units
    int advance(quint32 glyph) const;

    // The glyph the face's own map gives `code`, 0 when it has none; kept per character.
    quint32 glyphFor(const QRawFont& font, char32_t code);
    // The lowest character the face's own map gives `glyph`, 0 when none: for a shaped glyph
    // no character of its line maps to. The whole map is read once, on first need.
    char32_t characterOf(const QRawFont& font, quint32 glyph);

    // TrueType: a font file with the glyphs `glyphs` (glyph 0 first) renumbered in that order;
    // the parts of composite glyphs are appended to `glyphs`. A face whose missing glyph is
    // blank gets a box there, so a character no face has shows as one. Empty when the face's
    // data is inconsistent.
    QByteArray subset(std::vector<quint32>& glyphs) const;
    // CFF: the bare CFF font program with the glyphs `glyphs` at their own glyph numbers (the
    // others left empty), made by HarfBuzz's subsetter. Empty when it fails.
    QByteArray cffSubset(const std::vector<quint32>& glyphs) const;

private:
    bool read(const QRawFont& font);
    // Opens the file fontconfig has for the face whose head table is `head`; false when none is
    // that face (the tables are then copied through the QRawFont).
    bool openFile(const QRawFont& font, const QByteArray& head);
    // A table of the face, read from its file or copied through the QRawFont.
    QByteArray tableOf(const QRawFont& font, const char* tag) const;
    // Bytes of the glyf table: a subset reads only the glyphs it holds.
    QByteArray glyphData(quint32 offset, quint32 length) const;
    bool glyphRange(quint32 glyph, quint32& offset, quint32& length) const;
    QByteArray missingGlyphBox() const;

    Outlines outlines_ = Outlines::TrueType;
    // The face's file, open for the process (faces are read once per process), and its tables'
    // places in it; -1 when fontconfig has no file that is this face. The glyf table (megabytes
    // for a Chinese face) stays in the file: a subset reads the glyphs it shows, nothing else.
    int fd_ = -1;
    std::unordered_map<quint32, std::pair<quint32, quint32>> directory_;
    quint32 glyfOffset_ = 0, glyfLength_ = 0;
    QByteArray head_, hhea_, maxp_, hmtx_, loca_, cvt_, fpgm_, prep_;
    QByteArray glyf_;  // without a file: the whole table, copied
    QString postScriptName_;
    int unitsPerEm_ = 1000, glyphCount_ = 0, metricsCount_ = 0, locaFormat_ = 0;
    int ascent_ = 0, descent_ = 0, capHeight_ = 0, box_[4] = {0, 0, 0, 0};
    bool bold_ = false, italic_ = false, mappedAll_ = false;
    // Standard maps, as every map a print fills (app/QtKeyHash.h says why).
    std::unordered_map<char32_t, quint32> glyphs_;      // character -> glyph, as asked
    std::unordered_map<quint32, char32_t> characters_;  // glyph -> lowest character, once mapped whole
    // CFF faces: the face's tables as HarfBuzz asks for them.
    QRawFont raw_;
    mutable QHash<quint32, QByteArray> tables_;
    hb_face_t* face_ = nullptr;
    friend struct FaceTables;
};

}  // namespace ostrivan::render
