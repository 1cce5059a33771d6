// SPDX-License-Identifier: Apache-2.0
#include "render/FontSubset.h"

#include <algorithm>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fontconfig/fontconfig.h>
#include <hb-subset.h>

#include "app/QtKeyHash.h"

namespace ostrivan::render {

namespace {

// Reads a big-endian value, as sfnt font files store their numbers: bytes 0x01 0xF4 give 500. The
// quint8 casts stop a byte above 0x7F from being sign-extended into the result. Bounds are not
// checked, so the caller must have made sure that at + 1 lies inside the array.
quint16 u16(const QByteArray& t, qsizetype at) {
    return quint16((quint8(t[at]) << 8) | quint8(t[at + 1]));
}
qint16 s16(const QByteArray& t, qsizetype at) {
    return qint16(u16(t, at));
}
quint32 u32(const QByteArray& t, qsizetype at) {
    return (quint32(u16(t, at)) << 16) | u16(t, at + 2);
}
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
// Sums the table as big-endian words, wrapping modulo 2^32 as the sfnt format defines it. A tail
// shorter than four bytes is left out of the sum, so subset() pads each table with pad4() before
// calling this.
quint32 checksum(const QByteArray& t) {
    quint32 sum = 0;
    for (qsizetype i = 0; i + 3 < t.size(); i += 4) sum += u32(t, i);
    return sum;
}

QByteArray table(const QRawFont& font, const char* tag) {
    return font.fontTable(tag);
}

quint32 tagOf(const char* tag) {
    return (quint32(quint8(tag[0])) << 24) | (quint32(quint8(tag[1])) << 16) | (quint32(quint8(tag[2])) << 8) |
           quint8(tag[3]);
}

// `length` bytes at `offset` of an open file; empty when they cannot all be read.
QByteArray readAt(int fd, quint64 offset, quint32 length) {
    QByteArray data(qsizetype(length), Qt::Uninitialized);
    for (qsizetype done = 0; done < data.size();) {
        // pread() may return fewer bytes than asked, hence the loop. It takes an explicit position
        // and leaves the descriptor's own offset alone, so reads of different tables do not
        // disturb each other.
        const ssize_t got = ::pread(fd, data.data() + done, size_t(data.size() - done), off_t(offset + quint64(done)));
        if (got <= 0) return {};
        done += got;
    }
    return data;
}

// The table directory of face `index` of an open font file (a TrueType Collection names each
// face's directory in its header): tag -> offset and length in the file. Empty when the file
// does not hold one or a table runs past its end.
std::unordered_map<quint32, std::pair<quint32, quint32>> tableDirectory(int fd, int index) {
    std::unordered_map<quint32, std::pair<quint32, quint32>> tables;
    struct stat st {};
    // st_size is the limit that table ranges are checked against below, and it has that meaning
    // for a regular file only.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return tables;
    const quint64 size = quint64(st.st_size);
    const QByteArray header = readAt(fd, 0, 12);
    if (header.size() < 12) return tables;
    quint32 at = 0;
    if (u32(header, 0) == tagOf("ttcf")) {
        const quint32 faces = u32(header, 8);
        // A collection header is a tag, a version and a face count (12 bytes), then one 32-bit
        // directory offset for each face: face 2 has its offset at byte 20.
        const QByteArray offset = readAt(fd, 12 + quint64(index) * 4, 4);
        if (index < 0 || quint32(index) >= faces || offset.size() < 4) return tables;
        at = u32(offset, 0);
    } else if (index != 0) {
        return tables;
    }
    const QByteArray start = readAt(fd, at, 12);
    if (start.size() < 12) return tables;
    const int count = u16(start, 4);
    const QByteArray records = readAt(fd, quint64(at) + 12, quint32(count) * 16);
    if (records.size() < qsizetype(count) * 16) return tables;
    for (int i = 0; i < count; ++i) {
        const qsizetype record = qsizetype(i) * 16;
        const quint32 offset = u32(records, record + 8), length = u32(records, record + 12);
        // The sum is made in 64 bits because it could wrap in 32: offset 0xFFFFFFF0 with length
        // 0x20 would come out as 0x10 and pass. One bad record discards the whole directory, so
        // openFile() goes on to the next candidate file.
        if (quint64(offset) + length > size) return {};
        tables.insert_or_assign(u32(records, record), std::pair<quint32, quint32>(offset, length));
    }
    return tables;
}

// PostScript name (name id 6) of the face, Windows Unicode or Macintosh Roman record.
QString nameRecord6(const QByteArray& name) {
    if (name.size() < 6) return {};
    const int count = u16(name, 2), strings = u16(name, 4);
    for (int i = 0; i < count; ++i) {
        const qsizetype r = 6 + qsizetype(i) * 12;
        if (r + 12 > name.size()) break;
        const int platform = u16(name, r), id = u16(name, r + 6), length = u16(name, r + 8);
        // A record's string offset counts from the start of the string storage, whose own position
        // is in the table header.
        const qsizetype at = strings + qsizetype(u16(name, r + 10));
        // A record with another id, or one whose text runs past the table, is passed over and the
        // search goes on, so a later usable record can still supply the name.
        if (id != 6 || at + length > name.size()) continue;
        QString text;
        if (platform == 3 || platform == 0) {
            for (int k = 0; k + 1 < length; k += 2) text.append(QChar(u16(name, at + k)));
        } else if (platform == 1) {
            // Latin-1 and Mac Roman agree on ASCII, and pdfSafe() drops the characters outside it
            // afterwards, so the differing upper halves do not affect the final name.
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
    // "Font" doubles as the sign that nothing usable was left: read() compares against it and then
    // tries the family name.
    return out.isEmpty() ? QStringLiteral("Font") : out;
}

// Composite glyph flags.
constexpr quint16 ArgsAreWords = 0x0001, HaveScale = 0x0008, MoreComponents = 0x0020, HaveXYScale = 0x0040,
                  HaveTwoByTwo = 0x0080;

// Calls `part(offset of the component's glyph index)` for each component of a composite glyph;
// false when the record runs past the glyph's data.
template <typename Part>
bool forEachComponent(const QByteArray& glyph, Part part) {
    // Skips the glyph header: the contour count and the four bounding box values, two bytes each.
    qsizetype at = 10;
    for (;;) {
        if (at + 4 > glyph.size()) return false;
        const quint16 flags = u16(glyph, at);
        part(at + 2);
        // Flags and glyph index take 4 bytes, the two arguments 4 as words or 2 as bytes, and the
        // optional scale 2, 4 or 8 more. With flags 0x0029 (word arguments, one scale, more to
        // come) a component at 10 takes 4 + 4 + 2 bytes, so the next starts at 20.
        at += 4 + ((flags & ArgsAreWords) ? 4 : 2);
        if (flags & HaveScale)
            at += 2;
        else if (flags & HaveXYScale)
            at += 4;
        else if (flags & HaveTwoByTwo)
            at += 8;
        // The length is checked here only after the last component, so `part` may already have run
        // when the result is false. subset() then drops the whole font and not just this glyph.
        if (!(flags & MoreComponents)) return at <= glyph.size();
    }
}

// True when a CFF table's first font is CID-keyed (its Top DICT starts with the ROS operator);
// such a font selects glyphs by CID through its charset, which these files do not map.
bool cidKeyed(const QByteArray& cff) {
    if (cff.size() < 4) return false;
    qsizetype at = quint8(cff[2]);  // header size
    // Steps `at` over one CFF INDEX and reports where its first object starts and how long it is.
    // An INDEX is a count, an offset size, count + 1 offsets and then the object data.
    auto skipIndex = [&](qsizetype& data, qsizetype& firstLength) -> bool {
        if (at + 2 > cff.size()) return false;
        const int count = u16(cff, at);
        // An empty INDEX is just its two-byte count, with no offset size or offsets after it.
        if (count == 0) {
            at += 2;
            data = at;
            firstLength = 0;
            return true;
        }
        if (at + 3 > cff.size()) return false;
        const int offSize = quint8(cff[at + 2]);
        if (offSize < 1 || offSize > 4) return false;
        const qsizetype offsets = at + 3;
        auto offset = [&](int i) {
            quint32 v = 0;
            for (int k = 0; k < offSize; ++k)
                v = (v << 8) | quint8(cff[offsets + qsizetype(i) * offSize + k]);
            return qsizetype(v);
        };
        if (offsets + qsizetype(count + 1) * offSize > cff.size()) return false;
        // CFF offsets count from the byte before the object data, so the first object has offset
        // 1. Hence the - 1.
        const qsizetype base = offsets + qsizetype(count + 1) * offSize - 1;
        data = base + offset(0);
        firstLength = offset(1) - offset(0);
        at = base + offset(count);
        return at <= cff.size();
    };
    qsizetype data = 0, length = 0;
    // The Name INDEX comes first and the Top DICT INDEX second. The second call overwrites the
    // values of the first, leaving `data` and `length` on the first font's Top DICT.
    if (!skipIndex(data, length) || !skipIndex(data, length) || data + length > cff.size()) return false;
    // The first operator of the Top DICT, past its operands.
    for (qsizetype i = data; i < data + length;) {
        const int b = quint8(cff[i]);
        // ROS is the two-byte operator 12 30. A CID-keyed font must have it first in its Top DICT,
        // so a different first operator settles the answer as false.
        if (b == 12) return i + 1 < data + length && quint8(cff[i + 1]) == 30;
        if (b <= 21) return false;
        // Operands are skipped by their encoded size: 28 leads a 16-bit integer (3 bytes in
        // total), 29 a 32-bit one (5), and 247 to 254 a two-byte one. The remaining integers take
        // one byte.
        if (b == 28)
            i += 3;
        else if (b == 29)
            i += 5;
        else if (b == 30) {
            // A real number is packed as two nibbles per byte and ends at a nibble of 0xF, in
            // either half of the byte. The last increment steps over that closing byte.
            ++i;
            while (i < data + length && (quint8(cff[i]) & 0x0F) != 0x0F && (quint8(cff[i]) & 0xF0) != 0xF0)
                ++i;
            ++i;
        } else if (b >= 247 && b <= 254)
            i += 2;
        else
            i += 1;
    }
    return false;
}

// The destroy function is a template argument, so the deleter holds no state and the unique_ptr
// aliases below release their HarfBuzz object on each return path of cffSubset().
template <typename T, void (*Destroy)(T*)>
struct HbDeleter {
    void operator()(T* p) const { Destroy(p); }
};
using SubsetInput = std::unique_ptr<hb_subset_input_t, HbDeleter<hb_subset_input_t, hb_subset_input_destroy>>;
using Face = std::unique_ptr<hb_face_t, HbDeleter<hb_face_t, hb_face_destroy>>;
using Blob = std::unique_ptr<hb_blob_t, HbDeleter<hb_blob_t, hb_blob_destroy>>;

}  // namespace

// HarfBuzz reads a CFF face's tables from the face's file, or through the QRawFont, each once.
struct FaceTables {
    static hb_blob_t* table(hb_face_t*, hb_tag_t tag, void* user) {
        const FontProgram& program = *static_cast<const FontProgram*>(user);
        // Tag 0 is HarfBuzz asking for the face's whole file as one blob; this face is served
        // table by table.
        if (tag == 0) return hb_blob_get_empty();
        auto found = program.tables_.constFind(tag);
        // An empty result is stored too, so a table the font lacks is looked up once and not at
        // each request.
        if (found == program.tables_.constEnd()) {
            const char name[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
            found = program.tables_.insert(tag, program.tableOf(program.raw_, name));
        }
        if (found->isEmpty()) return hb_blob_get_empty();
        // The blob borrows the bytes without copying them and has no destroy callback. The arrays
        // in tables_ must therefore stay unchanged for as long as HarfBuzz can use the face.
        return hb_blob_create(found->constData(), unsigned(found->size()), HB_MEMORY_MODE_READONLY, nullptr,
                              nullptr);
    }
};

// This body runs before the members are destroyed, so tables_ still backs the blobs while the face
// goes. The file is closed after the face, whose table callback may read from it.
FontProgram::~FontProgram() {
    if (face_) hb_face_destroy(face_);
    if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<FontProgram> FontProgram::of(const QRawFont& font) {
    // Never destroyed: a CFF face's program holds its QRawFont, which must not be released after
    // the application object at exit.
    static auto& programs = *new std::unordered_map<QByteArray, std::shared_ptr<FontProgram>, QtKeyHash>;
    // The names alone could match two different fonts, so the bytes of the head table, which carry
    // a checksum of the file, are part of the key. The newlines keep "A" + "BC" apart from "AB" +
    // "C".
    const QByteArray key =
        (font.familyName() + u'\n' + font.styleName() + u'\n').toUtf8() + table(font, "head");
    if (const auto found = programs.find(key); found != programs.end()) return found->second;
    auto program = std::make_shared<FontProgram>();
    // A null pointer is stored for a font that read() refuses, so later calls return null at once
    // without reading it again. Callers must handle a null result.
    if (!program->read(font)) program.reset();
    programs.insert_or_assign(key, program);
    return program;
}

// Looks for the font's own file among those fontconfig lists for its family. On success fd_ and
// directory_ stay set and tableOf() reads from the file; otherwise fd_ is -1, directory_ is empty
// and the tables come through Qt.
bool FontProgram::openFile(const QRawFont& font, const QByteArray& head) {
    if (head.isEmpty()) return false;
    FcPattern* pattern = FcPatternCreate();
    const QByteArray family = font.familyName().toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet* found = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    for (int i = 0; found && i < found->nfont && fd_ < 0; ++i) {
        FcChar8* path = nullptr;
        int index = 0;
        if (FcPatternGetString(found->fonts[i], FC_FILE, 0, &path) != FcResultMatch) continue;
        FcPatternGetInteger(found->fonts[i], FC_INDEX, 0, &index);
        // `path` belongs to the pattern inside `found`, so it must be used before the font set is
        // destroyed below.
        fd_ = ::open(reinterpret_cast<const char*>(path), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) continue;
        // The low 16 bits are the face in a collection; the rest name a variable font's instance.
        directory_ = tableDirectory(fd_, index & 0xFFFF);
        // The same face as Qt's: its head table (checksum, dates, metrics) is the same to the byte.
        if (directory_.empty() || tableOf(font, "head") != head) {
            ::close(fd_);
            fd_ = -1;
            directory_.clear();
        }
    }
    if (found) FcFontSetDestroy(found);
    return fd_ >= 0;
}

QByteArray FontProgram::tableOf(const QRawFont& font, const char* tag) const {
    // Once a file is open it is the sole source: a table missing from its directory gives an empty
    // array, with no second try through Qt.
    if (fd_ < 0) return table(font, tag);
    const auto at = directory_.find(tagOf(tag));
    if (at == directory_.end()) return {};
    return readAt(fd_, at->second.first, at->second.second);
}

// `offset` counts from the start of the glyf table. From a file only this glyph's bytes are read,
// so the whole table need not be held in memory. A failed read returns an empty array, which
// subset() detects by comparing lengths.
QByteArray FontProgram::glyphData(quint32 offset, quint32 length) const {
    if (fd_ < 0) return glyf_.mid(offset, length);
    return length ? readAt(fd_, quint64(glyfOffset_) + offset, length) : QByteArray();
}

bool FontProgram::read(const QRawFont& font) {
    // This first read has to go through Qt, since the result is what openFile() compares candidate
    // files with. Its return value is not needed: tableOf() picks the source by fd_.
    head_ = table(font, "head");
    openFile(font, head_);
    hhea_ = tableOf(font, "hhea");
    maxp_ = tableOf(font, "maxp");
    hmtx_ = tableOf(font, "hmtx");
    loca_ = tableOf(font, "loca");
    if (fd_ < 0) {
        glyf_ = table(font, "glyf");
        glyfLength_ = quint32(glyf_.size());
    } else if (const auto glyf = directory_.find(tagOf("glyf")); glyf != directory_.end()) {
        glyfOffset_ = glyf->second.first;
        glyfLength_ = glyf->second.second;
    }
    cvt_ = tableOf(font, "cvt ");
    fpgm_ = tableOf(font, "fpgm");
    prep_ = tableOf(font, "prep");
    // These are the shortest lengths that cover the fixed offsets read below, such as 50 in head
    // and 34 in hhea.
    if (head_.size() < 54 || hhea_.size() < 36 || maxp_.size() < 6) return false;
    // Without TrueType outlines the face is usable only through a CFF table. raw_ is kept because
    // HarfBuzz asks for tables later, when `font` is no longer at hand, and the CFF table just
    // read is put in the cache to spare a second read.
    if (loca_.isEmpty() || glyfLength_ == 0) {
        const QByteArray cff = tableOf(font, "CFF ");
        if (cff.isEmpty() || cidKeyed(cff)) return false;
        outlines_ = Outlines::Cff;
        raw_ = font;
        tables_.insert(HB_TAG('C', 'F', 'F', ' '), cff);
    }
    unitsPerEm_ = u16(head_, 18);
    for (int i = 0; i < 4; ++i) box_[i] = s16(head_, 36 + 2 * i);
    const quint16 macStyle = u16(head_, 44);
    locaFormat_ = s16(head_, 50);
    glyphCount_ = u16(maxp_, 4);
    metricsCount_ = u16(hhea_, 34);
    ascent_ = s16(hhea_, 4);
    descent_ = s16(hhea_, 6);
    capHeight_ = ascent_;
    const QByteArray os2 = tableOf(font, "OS/2");
    int weightClass = 400;
    if (os2.size() >= 6) weightClass = u16(os2, 4);
    // The cap height exists from OS/2 version 2 on, at byte 88. Older or shorter tables leave the
    // ascent set above in its place.
    if (os2.size() >= 90 && u16(os2, 0) >= 2) capHeight_ = s16(os2, 88);
    // Either sign is enough: a face of weight class 600 counts as bold even when its macStyle bit
    // is clear.
    bold_ = (macStyle & 1) || weightClass >= 600;
    italic_ = macStyle & 2;
    if (unitsPerEm_ < 16 || glyphCount_ < 1 || metricsCount_ < 1 || metricsCount_ > glyphCount_ ||
        (locaFormat_ != 0 && locaFormat_ != 1))
        return false;
    // loca has one entry more than there are glyphs, because a glyph ends where the next one
    // starts. This check lets glyphRange() read entry glyph + 1 without testing the size again.
    if (outlines_ == Outlines::TrueType && loca_.size() < qsizetype(glyphCount_ + 1) * (locaFormat_ ? 4 : 2))
        return false;
    if (hmtx_.size() < qsizetype(metricsCount_) * 4) return false;
    if (outlines_ == Outlines::Cff) {
        // HarfBuzz keeps `this` as the callback's data, so the object must not move or be copied
        // from here on. of() holds it in a shared_ptr, which gives it a fixed address.
        face_ = hb_face_create_for_tables(&FaceTables::table, this, nullptr);
        hb_face_set_upem(face_, unsigned(unitsPerEm_));
        hb_face_set_glyph_count(face_, unsigned(glyphCount_));
    }
    postScriptName_ = pdfSafe(nameRecord6(tableOf(font, "name")));
    if (postScriptName_ == QStringLiteral("Font")) postScriptName_ = pdfSafe(font.familyName());
    return true;
}

int FontProgram::advance(quint32 glyph) const {
    // Glyphs past the last full hmtx record share that record's advance: with metricsCount_ 3,
    // glyph 10 uses record 2. read() has made sure that there is at least one record.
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
        // The short format stores offsets divided by two, so a stored 100 means byte 200.
        start = quint32(u16(loca_, qsizetype(glyph) * 2)) * 2;
        end = quint32(u16(loca_, qsizetype(glyph) * 2 + 2)) * 2;
    }
    // A range that runs backwards or past the glyf table is refused. An empty one (start equal to
    // end) is valid and means a glyph without an outline, such as a space.
    if (end < start || end > glyfLength_) return false;
    offset = start;
    length = end - start;
    return true;
}

quint32 FontProgram::glyphFor(const QRawFont& font, char32_t code) {
    // `font` is consulted only on the first request for a code, so callers must pass the font this
    // program was made from. A code that does not map to exactly one glyph is remembered as 0, the
    // missing glyph.
    if (const auto found = glyphs_.find(code); found != glyphs_.end()) return found->second;
    const QList<quint32> glyphs = font.glyphIndexesForString(QString::fromUcs4(&code, 1));
    const quint32 glyph = glyphs.size() == 1 ? glyphs[0] : 0;
    glyphs_.emplace(code, glyph);
    return glyph;
}

char32_t FontProgram::characterOf(const QRawFont& font, quint32 glyph) {
    // The reverse map is built once, on first use, by asking Qt for the glyphs of the Basic
    // Multilingual Plane without its surrogates. A glyph reachable only from a code above U+FFFF
    // therefore yields 0.
    if (!mappedAll_) {
        mappedAll_ = true;
        QString all;
        all.reserve(0xF800);
        for (char16_t c = 1; c < 0xD800; ++c) all.append(QChar(c));
        // char16_t wraps from 0xFFFF to 0, which ends the loop after the last code.
        for (char16_t c = 0xE000; c != 0; ++c) all.append(QChar(c));
        QList<quint32> glyphs(all.size());
        int count = int(glyphs.size());
        if (font.glyphIndexesForChars(all.constData(), int(all.size()), glyphs.data(), &count))
            for (int i = 0; i < count && i < all.size(); ++i)
                if (glyphs[i] != 0) characters_.emplace(glyphs[i], all[i].unicode());
    }
    const auto found = characters_.find(glyph);
    return found == characters_.end() ? 0 : found->second;
}

// Builds a standalone TrueType file in which glyph i is the source's glyphs[i]. The list is also
// an output, as parts of composites are appended to it: {0, 36}, where 36 is built from 5 and 90,
// becomes {0, 36, 5, 90}. The entry at 0 should be source glyph 0, whose advance sizes the
// substitute box. A glyph that cannot be read or resolved makes the result empty, though the list
// may have grown by then.
QByteArray FontProgram::subset(std::vector<quint32>& glyphs) const {
    // Glyph data in the new order; composite parts join the list as they are met.
    // (Not QHash: app/QtKeyHash.h.)
    std::unordered_map<quint32, quint16> renumbered;
    for (size_t i = 0; i < glyphs.size(); ++i) renumbered.insert_or_assign(glyphs[i], quint16(i));
    std::vector<QByteArray> data;
    int boxLsb = -1;  // the drawn missing glyph's left side bearing
    // The size is read afresh on each pass, so parts appended below are processed in their turn,
    // including composites nested in composites.
    for (size_t i = 0; i < glyphs.size(); ++i) {
        quint32 offset = 0, length = 0;
        if (!glyphRange(glyphs[i], offset, length)) return {};
        QByteArray glyph = glyphData(offset, length);
        if (qsizetype(length) != glyph.size()) return {};
        if (i == 0 && glyph.isEmpty()) {
            glyph = missingGlyphBox();
            boxLsb = glyph.isEmpty() ? 0 : s16(glyph, 2);
        }
        // A negative contour count marks a composite glyph.
        if (glyph.size() >= 10 && s16(glyph, 0) < 0) {
            bool ok = true;
            const bool complete = forEachComponent(glyph, [&](qsizetype at) {
                const quint32 part = u16(glyph, at);
                const auto known = renumbered.find(part);
                quint16 number;
                if (known != renumbered.end()) {
                    number = known->second;
                } else if (glyphs.size() < 0xFFFF && part < quint32(glyphCount_)) {
                    // The part's new number is the position it is about to take in the list, so it
                    // must be read before push_back().
                    number = quint16(glyphs.size());
                    renumbered.emplace(part, number);
                    glyphs.push_back(part);
                } else {
                    ok = false;
                    return;
                }
                // The new number overwrites the old one in this glyph's own copy of the data; the
                // source table is left as it was.
                put16(glyph, at, number);
            });
            if (!ok || !complete) return {};
        }
        data.push_back(std::move(glyph));
    }

    QByteArray glyf, loca, hmtx;
    for (const QByteArray& glyph : data) {
        // Offsets are recorded before each glyph and once more after the last. Glyphs of 0 and 50
        // bytes give 0, 0 and 52, the 50 being padded to 52.
        append32(loca, quint32(glyf.size()));
        glyf.append(glyph);
        pad4(glyf);
    }
    append32(loca, quint32(glyf.size()));
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const quint32 g = glyphs[i];
        append16(hmtx, quint16(advance(g)));
        // The drawn box brings its own bearing. Other glyphs take theirs from the full records, or
        // from the array of bare bearings that follows them, or 0 where that array is too short.
        const qint16 lsb =
            i == 0 && boxLsb >= 0 ? qint16(boxLsb)
            : g < quint32(metricsCount_)
                ? s16(hmtx_, qsizetype(g) * 4 + 2)
                : (hmtx_.size() >= qsizetype(metricsCount_) * 4 + qsizetype(g - quint32(metricsCount_)) * 2 + 2
                       ? s16(hmtx_, qsizetype(metricsCount_) * 4 + qsizetype(g - quint32(metricsCount_)) * 2)
                       : 0);
        append16(hmtx, quint16(lsb));
    }
    QByteArray head = head_.left(54);
    put32(head, 8, 0);   // checkSumAdjustment, set once the file is whole
    put16(head, 50, 1);  // long loca offsets
    QByteArray hhea = hhea_.left(36);
    // hmtx was written with a full record per glyph, so the metrics count equals the glyph count,
    // whatever it was in the source.
    put16(hhea, 34, quint16(glyphs.size()));
    QByteArray maxp = maxp_;
    put16(maxp, 4, quint16(glyphs.size()));
    // The PDF maps codes to glyphs itself; an empty Unicode map and a bare post table keep
    // strict readers content.
    QByteArray cmap;
    // version, one record (Windows Unicode, at 12), then format 4 with the closing segment only
    for (const int v : {0, 1, 3, 1, 0, 12, 4, 24, 0, 2, 2, 0, 0, 0xFFFF, 0, 0xFFFF, 1, 0}) append16(cmap, quint16(v));
    QByteArray post;
    // Version 3.0 of the post table carries no glyph names; the seven zero words fill the rest of
    // its 32-byte header.
    append32(post, 0x00030000);
    for (int i = 0; i < 7; ++i) append32(post, 0);

    struct Table {
        const char* tag;
        QByteArray data;
    };
    // The directory must be sorted by tag for readers that search it by halving, so a new table
    // has to be inserted at its place in this order.
    std::vector<Table> tables{{"cmap", cmap}, {"cvt ", cvt_}, {"fpgm", fpgm_}, {"glyf", glyf},
                              {"head", head}, {"hhea", hhea}, {"hmtx", hmtx},  {"loca", loca},
                              {"maxp", maxp}, {"post", post}, {"prep", prep_}};
    tables.erase(
        std::remove_if(tables.begin(), tables.end(), [](const Table& t) { return t.data.isEmpty(); }),
        tables.end());
    const quint16 count = quint16(tables.size());
    quint16 power = 1, log = 0;
    // Finds the largest power of two not above the count, for the directory's search fields. With
    // 11 tables: power 8, log 3, then 128, 3 and 176 - 128 = 48 are written.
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
    quint32 offset = 12 + 16u * count;
    qsizetype headAt = 0;
    for (Table& t : tables) {
        file.append(t.tag, 4);
        // The directory records the length without padding, while the checksum and the next offset
        // include it, so the length is taken before pad4().
        const quint32 length = quint32(t.data.size());
        pad4(t.data);
        append32(file, checksum(t.data));
        append32(file, offset);
        append32(file, length);
        if (qstrcmp(t.tag, "head") == 0) headAt = offset;
        offset += quint32(t.data.size());
    }
    for (const Table& t : tables) file.append(t.data);
    // The adjustment makes the finished file sum to 0xB1B0AFBA. It must come last, computed while
    // the field is still zero, because it depends on the bytes of the whole file.
    put32(file, headAt + 8, 0xB1B0AFBAu - checksum(file));
    return file;
}

QByteArray FontProgram::missingGlyphBox() const {
    // A hollow box in the missing glyph's advance, from the baseline to about the cap height,
    // as faces commonly draw it: outer contour clockwise, inner one counter-clockwise.
    const int advance = this->advance(0);
    const int stroke = std::max(1, unitsPerEm_ / 20);
    const int x0 = advance / 10, x1 = advance - advance / 10;
    const int y0 = 0, y1 = std::max(capHeight_ > 0 ? capHeight_ : ascent_ * 7 / 10, 3 * stroke);
    // There is no room for a hole between the two sides. With 1000 units per em the stroke is 50,
    // so an advance of 120 gives a box 96 wide, and the glyph stays empty.
    if (x1 - x0 <= 2 * stroke) return {};
    const int points[8][2] = {{x0, y0},
                              {x0, y1},
                              {x1, y1},
                              {x1, y0},
                              {x0 + stroke, y0 + stroke},
                              {x1 - stroke, y0 + stroke},
                              {x1 - stroke, y1 - stroke},
                              {x0 + stroke, y1 - stroke}};
    QByteArray glyph;
    for (int v : {2, x0, y0, x1, y1, 3, 7, 0}) append16(glyph, quint16(qint16(v)));  // header, ends, no code
    for (int k = 0; k < 8; ++k) glyph.append(char(0x01));                            // on-curve, long deltas
    for (int axis = 0; axis < 2; ++axis) {
        int last = 0;
        for (const auto& point : points) {
            // TrueType stores points as differences from the previous one, with the x values of
            // the whole glyph before the y values.
            append16(glyph, quint16(qint16(point[axis] - last)));
            last = point[axis];
        }
    }
    return glyph;
}

QByteArray FontProgram::cffSubset(const std::vector<quint32>& glyphs) const {
    if (!face_) return {};
    const SubsetInput input(hb_subset_input_create_or_fail());
    if (!input) return {};
    hb_set_t* wanted = hb_subset_input_glyph_set(input.get());
    for (quint32 g : glyphs) hb_set_add(wanted, g);
    // Codes in the PDF are the face's own glyph numbers, so they stay; only the CFF table is kept.
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "name", "post", "cmap",
                            "OS/2", "VORG", "vhea", "vmtx", "DSIG", "meta"})
        hb_set_add(dropped, HB_TAG(tag[0], tag[1], tag[2], tag[3]));
    const Face result(hb_subset_or_fail(face_, input.get()));
    if (!result) return {};
    const Blob cff(hb_face_reference_table(result.get(), HB_TAG('C', 'F', 'F', ' ')));
    unsigned length = 0;
    const char* data = hb_blob_get_data(cff.get(), &length);
    // QByteArray copies the bytes here, before `cff` and `result` release the memory they live in.
    return length ? QByteArray(data, qsizetype(length)) : QByteArray();
}

}  // namespace ostrivan::render
