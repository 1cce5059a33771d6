#pragma once

#include <QByteArray>
#include <QHash>
#include <QRawFont>
#include <QString>

#include <memory>
#include <vector>

namespace ostrivan::engine {

// The TrueType outlines of one face, read once per process: every PDF embeds a subset of them,
// so a repeated print pays only for the glyphs it shows.
class FontProgram {
public:
    // The face behind `font`; nullptr when it has no TrueType outlines (glyf and loca tables,
    // e.g. a CFF-based OpenType face) or its tables do not hold together.
    static std::shared_ptr<FontProgram> of(const QRawFont& font);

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

    // The character a glyph shows, learnt from the texts drawn with it; 0 when unknown.
    char32_t character(quint32 glyph) const { return characters_.value(glyph, 0); }
    // Learns the glyphs of `text`'s characters in `font` (this face), once per character.
    void learn(const QRawFont& font, const QString& text);
    // Last resort for a shaped glyph no character of its line maps to: the face's whole map.
    void learnAll(const QRawFont& font);

    // A font file with the glyphs `glyphs` (glyph 0 first) renumbered in that order; the parts
    // of composite glyphs are appended to `glyphs`. Empty when the face's data is inconsistent.
    QByteArray subset(std::vector<quint32>& glyphs) const;

private:
    bool read(const QRawFont& font);
    bool glyphRange(quint32 glyph, quint32& offset, quint32& length) const;

    QByteArray head_, hhea_, maxp_, hmtx_, loca_, glyf_, cvt_, fpgm_, prep_;
    QString postScriptName_;
    int unitsPerEm_ = 1000, glyphCount_ = 0, metricsCount_ = 0, locaFormat_ = 0;
    int ascent_ = 0, descent_ = 0, capHeight_ = 0, box_[4] = {0, 0, 0, 0};
    bool bold_ = false, italic_ = false, mappedAll_ = false;
    QHash<quint32, char32_t> characters_;
    QHash<char32_t, bool> learnt_;
};

}  // namespace ostrivan::engine
