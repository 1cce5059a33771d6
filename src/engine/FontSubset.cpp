/*
 * Reads the TrueType tables of a face and writes a smaller font file with just the glyphs asked
 * for. FontProgram::of keeps one object per face for the whole process; read fills it and checks
 * the table sizes that later byte access depends on. learn and learnAll build the
 * glyph-to-character map, which subset does not use. subset copies and renumbers glyphs, rebuilds
 * the tables that depend on their order, then writes the directory and checksums. The face cache
 * and character maps are changed without a lock, so calls must not overlap between threads.
 */
#include "engine/FontSubset.h"

#include <algorithm>

namespace ostrivan::engine {

namespace {

// Font tables are big-endian. The quint8 casts stop a signed char from spreading its sign bit.
// There is no bounds check: the caller must know that at + 1 lies inside the table.
quint16 u16(const QByteArray& t, qsizetype at) {
    return quint16((quint8(t[at]) << 8) | quint8(t[at + 1]));
}
qint16 s16(const QByteArray& t, qsizetype at) {
    return qint16(u16(t, at));
}
quint32 u32(const QByteArray& t, qsizetype at) {
    return (quint32(u16(t, at)) << 16) | u16(t, at + 2);
}
// Overwrites bytes in place, so the table must already be long enough; append16 is the one that
// grows it.
void put16(QByteArray& t, qsizetype at, quint16 v) {
    t[at] = char(v >> 8);
    t[at + 1] = char(v);
}
void put32(QByteArray& t, qsizetype at, quint32 v) {
    put16(t, at, quint16(v >> 16));
    put16(t, at + 2, quint16(v));
}
void append16(QByteArray& t, quint16 v) {
    t.append(char(v >> 8));
    t.append(char(v));
}
void append32(QByteArray& t, quint32 v) {
    append16(t, quint16(v >> 16));
    append16(t, quint16(v));
}
void pad4(QByteArray& t) {
    while (t.size() % 4) t.append('\0');
}
quint32 checksum(const QByteArray& t) {
    quint32 sum = 0;
    // Adds big-endian 32-bit words, wrapping on overflow. A tail shorter than four bytes is not
    // counted, so tables go through pad4 first.
    for (qsizetype i = 0; i + 3 < t.size(); i += 4) sum += u32(t, i);
    return sum;
}

QByteArray table(const QRawFont& font, const char* tag) {
    return font.fontTable(tag);
}

// PostScript name (name id 6) of the face, Windows Unicode or Macintosh Roman record.
QString nameRecord6(const QByteArray& name) {
    if (name.size() < 6) return {};
    const int count = u16(name, 2), strings = u16(name, 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype r = 6 + qsizetype(i) * 12;
        if (r + 12 > name.size()) break;
        const int platform = u16(name, r), id = u16(name, r + 6), length = u16(name, r + 8);
        // The string offset is relative to the storage area, whose own start is given from the
        // beginning of the table.
        const qsizetype at = strings + qsizetype(u16(name, r + 10));
        // A record whose text would run past the table is skipped, and a later one can still
        // supply the name.
        if (id != 6 || at + length > name.size()) continue;
        QString text;
        if (platform == 3 || platform == 0) {
            // These platforms store 16-bit big-endian units; an odd last byte is ignored.
            for (int k = 0; k + 1 < length; k += 2) text.append(QChar(u16(name, at + k)));
        } else if (platform == 1) {
            text = QString::fromLatin1(name.constData() + at, length);
        } else {
            continue;
        }
        if (!text.isEmpty()) return text;
    }
    return {};
}

// A PDF name holds only plain letters, digits and '-' here.
QString pdfSafe(const QString& text) {
    QString out;
    for (QChar c : text)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-')
            out.append(c);
    // A name with no usable character, such as one wholly in Chinese, becomes "Font", which read
    // takes as a sign to try the family name.
    return out.isEmpty() ? QStringLiteral("Font") : out;
}

// Composite glyph flags.
constexpr quint16 ArgsAreWords = 0x0001, HaveScale = 0x0008, MoreComponents = 0x0020, HaveXYScale = 0x0040,
                  HaveTwoByTwo = 0x0080;

// Calls `part(offset of the component's glyph index)` for each component of a composite glyph;
// false when the record runs past the glyph's data.
template <typename Part>
bool forEachComponent(const QByteArray& glyph, Part part) {
    // Component records start after the ten-byte glyph header: contour count and bounding box.
    qsizetype at = 10;
    for (;;) {
        if (at + 4 > glyph.size()) return false;
        const quint16 flags = u16(glyph, at);
        // `part` may overwrite the two index bytes, as subset does; the flags before them are
        // already read and stay as they are.
        part(at + 2);
        // Four bytes of flags and index, then two arguments as bytes or words, then an optional
        // scale. Word arguments with an x/y scale take 4 + 4 + 4 = 12 bytes.
        at += 4 + ((flags & ArgsAreWords) ? 4 : 2);
        if (flags & HaveScale)
            at += 2;
        else if (flags & HaveXYScale)
            at += 4;
        else if (flags & HaveTwoByTwo)
            at += 8;
        if (!(flags & MoreComponents)) return at <= glyph.size();
    }
}

}  // namespace

std::shared_ptr<FontProgram> FontProgram::of(const QRawFont& font) {
    static QHash<QByteArray, std::shared_ptr<FontProgram>> programs;
    // The point size is not part of the key, so all sizes of a face share one program. The head
    // table helps tell apart faces with the same names.
    const QByteArray key =
        (font.familyName() + u'\n' + font.styleName() + u'\n').toUtf8() + table(font, "head");
    auto found = programs.constFind(key);
    if (found != programs.constEnd()) return found.value();
    auto program = std::make_shared<FontProgram>();
    // A face that cannot be used is stored as nullptr, so its tables are not read again on the
    // next request.
    if (!program->read(font)) program.reset();
    programs.insert(key, program);
    return program;
}

bool FontProgram::read(const QRawFont& font) {
    head_ = table(font, "head");
    hhea_ = table(font, "hhea");
    maxp_ = table(font, "maxp");
    hmtx_ = table(font, "hmtx");
    loca_ = table(font, "loca");
    glyf_ = table(font, "glyf");
    cvt_ = table(font, "cvt ");
    fpgm_ = table(font, "fpgm");
    prep_ = table(font, "prep");
    // These minimum sizes cover the fixed offsets read below, such as loca's format at 50 in head.
    // The cvt, fpgm and prep tables are optional and may be empty.
    if (head_.size() < 54 || hhea_.size() < 36 || maxp_.size() < 6 || loca_.isEmpty() || glyf_.isEmpty())
        return false;
    unitsPerEm_ = u16(head_, 18);
    for (int i = 0; i < 4; ++i) box_[i] = s16(head_, 36 + 2 * i);
    const quint16 macStyle = u16(head_, 44);
    locaFormat_ = s16(head_, 50);
    glyphCount_ = u16(maxp_, 4);
    metricsCount_ = u16(hhea_, 34);
    ascent_ = s16(hhea_, 4);
    descent_ = s16(hhea_, 6);
    // Stands in for the capital height unless an OS/2 table of version 2 or later supplies it.
    capHeight_ = ascent_;
    const QByteArray os2 = table(font, "OS/2");
    int weightClass = 400;
    if (os2.size() >= 6) weightClass = u16(os2, 4);
    if (os2.size() >= 90 && u16(os2, 0) >= 2) capHeight_ = s16(os2, 88);
    bold_ = (macStyle & 1) || weightClass >= 600;
    italic_ = macStyle & 2;
    // advance subtracts one from metricsCount_, so it has to be at least 1.
    if (unitsPerEm_ < 16 || glyphCount_ < 1 || metricsCount_ < 1 || metricsCount_ > glyphCount_ ||
        (locaFormat_ != 0 && locaFormat_ != 1))
        return false;
    // loca holds one entry more than there are glyphs, since a glyph ends where the next begins:
    // three glyphs in the short format need 4 * 2 = 8 bytes.
    if (loca_.size() < qsizetype(glyphCount_ + 1) * (locaFormat_ ? 4 : 2)) return false;
    if (hmtx_.size() < qsizetype(metricsCount_) * 4) return false;
    postScriptName_ = pdfSafe(nameRecord6(table(font, "name")));
    if (postScriptName_ == QStringLiteral("Font")) postScriptName_ = pdfSafe(font.familyName());
    return true;
}

int FontProgram::advance(quint32 glyph) const {
    // Glyphs past the last full metric share its advance: with two metrics, glyph 7 reads entry 1.
    const quint32 g = std::min<quint32>(glyph, quint32(metricsCount_ - 1));
    return u16(hmtx_, qsizetype(g) * 4);
}

bool FontProgram::glyphRange(quint32 glyph, quint32& offset, quint32& length) const {
    if (glyph >= quint32(glyphCount_)) return false;
    quint32 start, end;
    if (locaFormat_) {
        start = u32(loca_, qsizetype(glyph) * 4);
        end = u32(loca_, qsizetype(glyph) * 4 + 4);
    } else {
        // The short format stores offsets halved.
        start = quint32(u16(loca_, qsizetype(glyph) * 2)) * 2;
        end = quint32(u16(loca_, qsizetype(glyph) * 2 + 2)) * 2;
    }
    // Equal start and end are valid and mean a glyph without outlines, such as a space. The
    // outputs are set only on success.
    if (end < start || end > quint32(glyf_.size())) return false;
    offset = start;
    length = end - start;
    return true;
}

void FontProgram::learn(const QRawFont& font, const QString& text) {
    // Code points, not UTF-16 units, so a surrogate pair is looked up as one character.
    const QList<uint> codes = text.toUcs4();
    for (const uint unit : codes) {
        const char32_t code = unit;
        if (learnt_.contains(code)) continue;
        // Marked before the lookup, so a character that yields no usable glyph is not tried again
        // either.
        learnt_.insert(code, true);
        const QList<quint32> glyphs = font.glyphIndexesForString(QString::fromUcs4(&code, 1));
        // Only a one-to-one result is recorded. Glyph 0 means a missing character, and the first
        // character to claim a glyph keeps it.
        if (glyphs.size() == 1 && glyphs[0] != 0 && !characters_.contains(glyphs[0]))
            characters_.insert(glyphs[0], code);
    }
}

void FontProgram::learnAll(const QRawFont& font) {
    if (mappedAll_) return;
    mappedAll_ = true;
    QString all;
    all.reserve(0xF800);
    for (char16_t c = 1; c < 0xD800; ++c) all.append(QChar(c));
    // Surrogates are left out of the range; the loop ends when the 16-bit counter wraps from
    // 0xFFFF to 0.
    for (char16_t c = 0xE000; c != 0; ++c) all.append(QChar(c));
    QList<quint32> glyphs(all.size());
    // Passes the capacity in and receives the number of glyphs written.
    int count = int(glyphs.size());
    if (!font.glyphIndexesForChars(all.constData(), int(all.size()), glyphs.data(), &count)) return;
    // Characters found by learn keep their glyphs; for the rest, the lowest code wins, as codes
    // run upwards.
    for (int i = 0; i < count && i < all.size(); ++i)
        if (glyphs[i] != 0 && !characters_.contains(glyphs[i]))
            characters_.insert(glyphs[i], all[i].unicode());
}

QByteArray FontProgram::subset(std::vector<quint32>& glyphs) const {
    // Glyph data in the new order; composite parts join the list as they are met.
    QHash<quint32, quint16> renumbered;
    // A glyph's new number is its position in the list. For {0, 36, 120}, where 120 is built from
    // 36 and 87, the reference to 36 becomes 1, and 87 is appended as number 3.
    for (size_t i = 0; i < glyphs.size(); ++i) renumbered.insert(glyphs[i], quint16(i));
    std::vector<QByteArray> data;
    // The list grows during this loop, so it is walked by index with the size read afresh.
    // Appended parts are visited in turn, which also resolves composites made of composites.
    for (size_t i = 0; i < glyphs.size(); ++i) {
        quint32 offset = 0, length = 0;
        if (!glyphRange(glyphs[i], offset, length)) return {};
        // A copy, so renumbering leaves the face's own glyf table intact for the next subset.
        QByteArray glyph = glyf_.mid(offset, length);
        // A negative contour count marks a composite glyph.
        if (glyph.size() >= 10 && s16(glyph, 0) < 0) {
            bool ok = true;
            const bool complete = forEachComponent(glyph, [&](qsizetype at) {
                const quint32 part = u16(glyph, at);
                auto known = renumbered.constFind(part);
                quint16 number;
                if (known != renumbered.constEnd()) {
                    number = known.value();
                } else if (glyphs.size() < 0xFFFF && part < quint32(glyphCount_)) {
                    number = quint16(glyphs.size());
                    renumbered.insert(part, number);
                    glyphs.push_back(part);
                } else {
                    // The callback cannot stop the walk, so it records the failure for the check
                    // after it.
                    ok = false;
                    return;
                }
                put16(glyph, at, number);
            });
            if (!ok || !complete) return {};
        }
        data.push_back(std::move(glyph));
    }

    QByteArray glyf, loca, hmtx;
    for (const QByteArray& glyph : data) {
        append32(loca, quint32(glyf.size()));
        glyf.append(glyph);
        pad4(glyf);
    }
    // The closing entry gives the end of the last glyph.
    append32(loca, quint32(glyf.size()));
    for (quint32 g : glyphs) {
        append16(hmtx, quint16(advance(g)));
        // Beyond the full metrics, hmtx holds bare two-byte side bearings: with two metrics, glyph
        // 5 is at 2 * 4 + 3 * 2 = 14. A table that ends too early gives 0.
        const qint16 lsb =
            g < quint32(metricsCount_)
                ? s16(hmtx_, qsizetype(g) * 4 + 2)
                : (hmtx_.size() >= qsizetype(metricsCount_) * 4 + qsizetype(g - metricsCount_) * 2 + 2
                       ? s16(hmtx_, qsizetype(metricsCount_) * 4 + qsizetype(g - metricsCount_) * 2)
                       : 0);
        append16(hmtx, quint16(lsb));
    }
    QByteArray head = head_.left(54);
    put32(head, 8, 0);   // checkSumAdjustment, set once the file is whole
    put16(head, 50, 1);  // long loca offsets
    QByteArray hhea = hhea_.left(36);
    // Each glyph was written above with a full metric of its own, so the metric count equals the
    // glyph count.
    put16(hhea, 34, quint16(glyphs.size()));
    // The other limits in maxp are kept from the whole face and still hold as upper bounds for a
    // subset.
    QByteArray maxp = maxp_;
    put16(maxp, 4, quint16(glyphs.size()));
    // The PDF maps codes to glyphs itself; an empty Unicode map and a bare post table keep
    // strict readers content.
    QByteArray cmap;
    // version, one record (Windows Unicode, at 12), then format 4 with the closing segment only
    for (quint16 v : {0, 1, 3, 1, 0, 12, 4, 24, 0, 2, 2, 0, 0, 0xFFFF, 0, 0xFFFF, 1, 0}) append16(cmap, v);
    QByteArray post;
    // Version 3.0 carries no glyph names; the seven zero words complete its 32-byte header.
    append32(post, 0x00030000);
    for (int i = 0; i < 7; ++i) append32(post, 0);

    struct Table {
        const char* tag;
        QByteArray data;
    };
    // The tags stand in ascending order, as the font directory requires; a new table must be put
    // in its sorted place.
    std::vector<Table> tables{{"cmap", cmap}, {"cvt ", cvt_}, {"fpgm", fpgm_}, {"glyf", glyf},
                              {"head", head}, {"hhea", hhea}, {"hmtx", hmtx},  {"loca", loca},
                              {"maxp", maxp}, {"post", post}, {"prep", prep_}};
    tables.erase(
        std::remove_if(tables.begin(), tables.end(), [](const Table& t) { return t.data.isEmpty(); }),
        tables.end());
    const quint16 count = quint16(tables.size());
    quint16 power = 1, log = 0;
    // Finds the largest power of two within the count for the directory's search fields: 11 tables
    // give 8 and 3, hence 128, 3 and 48.
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    QByteArray file;
    append32(file, 0x00010000);
    append16(file, count);
    append16(file, quint16(power * 16));
    append16(file, log);
    append16(file, quint16(count * 16 - power * 16));
    // Data starts after the 12-byte header and 16 bytes per table, at 188 for 11 tables.
    quint32 offset = 12 + 16u * count;
    qsizetype headAt = 0;
    for (Table& t : tables) {
        file.append(t.tag, 4);
        // Taken before padding, because the directory records the true length while the next
        // offset counts the padded one.
        const quint32 length = quint32(t.data.size());
        pad4(t.data);
        append32(file, checksum(t.data));
        append32(file, offset);
        append32(file, length);
        if (qstrcmp(t.tag, "head") == 0) headAt = offset;
        offset += quint32(t.data.size());
    }
    for (const Table& t : tables) file.append(t.data);
    // The sum must cover the complete file with this field still zero, so it is written last.
    put32(file, headAt + 8, 0xB1B0AFBAu - checksum(file));
    return file;
}

}  // namespace ostrivan::engine
