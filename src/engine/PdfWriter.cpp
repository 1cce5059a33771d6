/*
 * Writes a laid-out document as a PDF that is assembled whole in memory and handed to the device
 * in one go. The pages come first, because drawing them collects the fonts, glyph codes and
 * pictures that the later objects are built from. The resource dictionary and page tree follow,
 * then the catalog, the document information and the cross-reference table, which needs the byte
 * offset of each object. A face that cannot be embedded makes the page step return false before
 * the device is touched, and writePdf then starts again through Qt's PDF engine.
 */
#include "engine/PdfWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

#include <QDateTime>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QIODevice>
#include <QPageLayout>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>

#include <zlib.h>

#include "app/CallTrace.h"
#include "app/Error.h"
#include "engine/FontSubset.h"
#include "engine/Fonts.h"
#include "engine/Painter.h"
#include "engine/ShapedLines.h"

namespace ostrivan::engine {

namespace {

// A point is 1/72 inch and an inch 254 tenths of a millimetre, so paper 2100 units wide measures
// 595.276 points.
constexpr double PointsPerTenthMm = 72.0 / 254.0;

// Figures with at most three decimals, the way PDF wants them (no exponent).
void num(QByteArray& out, double v) {
    char buf[32];
    char* end = buf;
    // Rounding once to whole thousandths leaves only integer work: -12.3456 becomes -12346 and
    // prints as -12.346. A value such as -0.0004 rounds to 0 and so prints without a sign.
    long long m = std::llround(v * 1000);
    if (m < 0) {
        *end++ = '-';
        m = -m;
    }
    end = std::to_chars(end, buf + 24, m / 1000).ptr;
    // The fraction is padded to three digits before trailing zeros go: 1.05 has the fraction 50,
    // written 050 and cut to 05. It is not zero here, so the cut stops at a digit.
    if (const int frac = int(m % 1000)) {
        *end++ = '.';
        *end++ = char('0' + frac / 100);
        *end++ = char('0' + frac / 10 % 10);
        *end++ = char('0' + frac % 10);
        while (end[-1] == '0') --end;
    }
    out.append(buf, end - buf);
}

// Appends four hex digits, highest first. Only the low 16 bits count, so characters above U+FFFF
// must be split into surrogates by the caller.
void hex16(QByteArray& out, quint32 v) {
    static const char digits[] = "0123456789ABCDEF";
    const char text[4] = {digits[(v >> 12) & 15], digits[(v >> 8) & 15], digits[(v >> 4) & 15],
                          digits[v & 15]};
    out.append(text, 4);
}

// A text string in UTF-16BE with its byte order mark, as a hex string.
QByteArray textString(const QString& text) {
    // QString already holds UTF-16 units, so surrogate pairs pass through as two groups. The text
    // "A" gives <FEFF0041>.
    QByteArray out("<FEFF");
    for (QChar c : text) hex16(out, c.unicode());
    out.append('>');
    return out;
}

// One zlib stream, reset for every PDF stream: setting one up costs a quarter of a megabyte of
// fresh memory, once per page otherwise.
class Deflater {
public:
    // A failed set-up is only remembered here; it surfaces as false from each later deflate call.
    Deflater() { ready_ = deflateInit(&z_, Z_DEFAULT_COMPRESSION) == Z_OK; }
    ~Deflater() {
        if (ready_) deflateEnd(&z_);
    }
    // The stream owns memory that the destructor frees, so a copy would free it a second time.
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // The zlib stream of data, in out; false when zlib fails (no memory).
    bool deflate(const QByteArray& data, QByteArray& out) {
        if (!ready_ || deflateReset(&z_) != Z_OK) return false;
        // deflateBound gives the largest size the result can have, which lets a single Z_FINISH
        // call complete the stream. It depends on the stream's settings, hence the reset first.
        out.resize(qsizetype(deflateBound(&z_, uLong(data.size()))));
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        z_.avail_in = uInt(data.size());
        z_.next_out = reinterpret_cast<Bytef*>(out.data());
        z_.avail_out = uInt(out.size());
        // The leading colons pick zlib's function instead of this method. Anything but
        // Z_STREAM_END means the output is incomplete.
        if (::deflate(&z_, Z_FINISH) != Z_STREAM_END) return false;
        // Cuts the buffer from the upper bound to the bytes really produced.
        out.resize(qsizetype(z_.total_out));
        return true;
    }

private:
    z_stream z_{};
    bool ready_ = false;
};

// One embedded font: a face and what this file shows of it.
struct EmbeddedFont {
    // Shared ownership keeps the program alive, so the address that byProgram_ uses as its key
    // stays valid.
    std::shared_ptr<FontProgram> program;
    QRawFont raw;      // one size of the face, for its character map
    bool cff = false;  // codes are the face's own glyph numbers (its CFF program keeps them)
    // TrueType: the glyph and the character of each code, code 0 the missing glyph; a glyph
    // that shows two characters in this file gets a code for each, so both extract.
    std::vector<quint32> glyphs{0};
    // Runs parallel to glyphs: the index into both is the code written in the page content.
    std::vector<char32_t> characters{0};
    // From glyph (upper 32 bits) and character (lower 32 bits) to the code already given to that
    // pair.
    QHash<quint64, quint16> numbers;
    // CFF: each glyph shown, with the first character this file shows it for.
    std::map<quint32, char32_t> shown;

    // The code of `glyph` showing `character` (0: not known); -1 when the codes run out.
    int code(quint32 glyph, char32_t character) {
        // The missing glyph is code 0 for both kinds of outline and is never recorded as shown.
        if (glyph == 0) return 0;
        if (cff) {
            // Codes are written as four hex digits, so a glyph number must fit 16 bits.
            if (glyph > 0xFFFF) return -1;
            auto [at, added] = shown.try_emplace(glyph, character);
            // A glyph first met without a known character takes the first known one that comes
            // later; after that it keeps it.
            if (!added && at->second == 0) at->second = character;
            return int(glyph);
        }
        // The character is part of the key: if glyph 5 shows U+0041 and later U+0391, it gets
        // codes 1 and 2, and each extracts as its own character.
        const quint64 key = (quint64(glyph) << 32) | character;
        auto found = numbers.constFind(key);
        if (found != numbers.constEnd()) return found.value();
        // The highest code ever given is 0xFFFE, which keeps the value within quint16.
        if (glyphs.size() >= 0xFFFF) return -1;
        const auto n = quint16(glyphs.size());
        glyphs.push_back(glyph);
        characters.push_back(character);
        numbers.insert(key, n);
        return n;
    }
    quint32 glyphOf(int code) const { return cff ? quint32(code) : glyphs[size_t(code)]; }
    // Advance in thousandths of the font size.
    int width(int code) const {
        // An advance of 1024 in a face with 2048 units per em gives 500.
        return int(std::lround(program->advance(glyphOf(code)) * 1000.0 / program->unitsPerEm()));
    }
};

// One glyph run of a line in codes of its embedded font, made once per run and file.
struct EncodedRun {
    // Stays -1 for a run without glyphs, which text() leaves out before it looks up the font.
    int font = -1;
    std::vector<quint16> codes;
    std::vector<char32_t> missing;  // the character each code 0 stands for, in order (0: none)
};

// Builds one file and is meant for a single write: the buffer, offsets, fonts and codes all pile
// up in its members. The document is held by reference and must outlive it.
class PdfFile {
public:
    explicit PdfFile(const Document& document) : document_(document), device_(measuringDevice()) {
        pageHeight_ = document.page.paperLength * PointsPerTenthMm;
        // Text is shaped in pixels of the measuring device, and this takes those positions to
        // points; at 96 dpi it would be 0.75. The horizontal resolution serves both directions.
        pointsPerPixel_ = 72.0 / device_.logicalDpiX();
    }

    bool write(QIODevice& out, const QString& title) {
        title_ = title;
        file_.reserve(64 * 1024);
        // The comment line with four bytes above 127 tells transfer tools that the file is binary.
        file_.append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        const int pages = document_.pageCount();
        // Index 0 is the reserved entry, 1 to 4 are the fixed objects and each page takes two
        // more. Three pages make 11 entries: pages 5, 7 and 9, contents 6, 8 and 10, with the
        // first font starting at 11.
        offsets_.assign(size_t(FirstPage + 2 * pages), 0);
        for (int p = 0; p < pages; ++p) {
            QByteArray content;
            // The content goes to a buffer of its own, because on false the caller must still find
            // the output device untouched.
            if (!pageContent(document_.pages[size_t(p)], content)) return false;
            const int page = FirstPage + 2 * p;
            begin(page);
            // Objects 2 and 4 are written further down; PDF references may point forward.
            file_.append("<< /Type /Page /Parent 2 0 R /Resources 4 0 R /MediaBox [0 0 ");
            num(file_, document_.page.paperWidth * PointsPerTenthMm);
            file_.append(' ');
            num(file_, pageHeight_);
            file_.append("] /Contents ").append(QByteArray::number(page + 1)).append(" 0 R >>");
            end();
            stream(page + 1, "", content);
        }
        // Subsets can be made only now, as any page could have added a glyph or a font.
        QByteArray fontNames;
        for (size_t f = 0; f < fonts_.size(); ++f) {
            const int first = int(offsets_.size());
            // Five numbers per font: the composite font, its descendant, the descriptor, the font
            // data and the Unicode map. They are reserved first because the objects refer to each
            // other.
            offsets_.resize(offsets_.size() + 5, 0);
            writeFont(fonts_[f], first);
            fontNames.append("/F").append(QByteArray::number(qulonglong(f))).append(' ');
            fontNames.append(QByteArray::number(first)).append(" 0 R ");
        }
        const QByteArray pictureNames = writePictures();
        // The shared resources need the object numbers of all fonts and pictures, so they follow
        // both.
        begin(4);
        file_.append("<< /Font << ").append(fontNames).append(">>");
        if (!pictureNames.isEmpty()) file_.append(" /XObject << ").append(pictureNames).append(">>");
        file_.append(" >>");
        end();
        begin(2);
        file_.append("<< /Type /Pages /Count ").append(QByteArray::number(pages)).append(" /Kids [");
        for (int p = 0; p < pages; ++p) file_.append(QByteArray::number(FirstPage + 2 * p)).append(" 0 R ");
        file_.append("] >>");
        end();
        begin(1);
        file_.append("<< /Type /Catalog /Pages 2 0 R >>");
        end();
        begin(3);
        file_.append("<< /Title ").append(textString(title));
        file_.append(" /Creator ").append(textString(QStringLiteral("Ostrivan")));
        file_.append(" /Producer ").append(textString(QStringLiteral("Ostrivan")));
        // The time is taken in UTC, which the closing Z states.
        file_.append(" /CreationDate (D:")
            .append(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1())
            .append("Z) >>");
        end();
        // Taken before the keyword is appended, since startxref must give the position of the word
        // xref itself.
        const qsizetype xref = file_.size();
        file_.append("xref\n0 ").append(QByteArray::number(qulonglong(offsets_.size()))).append('\n');
        file_.append("0000000000 65535 f \n");
        // Objects were not written in number order, but the table must be, so it is read from
        // offsets_ by index. Each number handed out needs its begin() call before this point, or
        // its entry would say 0.
        for (size_t i = 1; i < offsets_.size(); ++i) {
            char entry[24];
            // An entry has to be exactly 20 bytes: ten digits, a space, five digits, a space, n, a
            // space and the newline.
            std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offsets_[i]));
            file_.append(entry, 20);
        }
        file_.append("trailer\n<< /Size ").append(QByteArray::number(qulonglong(offsets_.size())));
        file_.append(" /Root 1 0 R /Info 3 0 R >>\nstartxref\n").append(QByteArray::number(xref));
        file_.append("\n%%EOF\n");
        // A short write counts as a failure too, not just an error return.
        if (out.write(file_) != file_.size())
            throw Error(QStringLiteral("PDF“%1”无法写出: %2").arg(title, out.errorString()));
        return true;
    }

private:
    static constexpr int FirstPage = 5;  // 1 catalog, 2 page tree, 3 info, 4 resources

    void begin(int object) {
        // The offset must point at the object number, so it is noted before anything is appended.
        // offsets_ must already have room for the object.
        offsets_[size_t(object)] = file_.size();
        file_.append(QByteArray::number(object)).append(" 0 obj\n");
    }
    void end() { file_.append("\nendobj\n"); }
    void stream(int object, const QByteArray& extra, const QByteArray& data) {
        // Compression comes first because the dictionary states the packed length ahead of the
        // data.
        if (!deflater_.deflate(data, packed_))
            throw Error(QStringLiteral("PDF“%1”无法压缩: 内存不足").arg(title_));
        begin(object);
        file_.append("<< /Length ").append(QByteArray::number(packed_.size()));
        file_.append(" /Filter /FlateDecode").append(extra).append(" >>\nstream\n");
        file_.append(packed_).append("\nendstream");
        end();
    }

    // The embedded font for a glyph run's face; -1 when the face cannot be embedded here.
    int fontOf(const QRawFont& raw) {
        // Two lookups: raw fonts that lead to the same program, such as two sizes of a face, share
        // one embedded font, while byRaw_ spares repeated searches for the program.
        auto known = byRaw_.constFind(raw);
        if (known != byRaw_.constEnd()) return known.value();
        int index = -1;
        if (std::shared_ptr<FontProgram> program = FontProgram::of(raw)) {
            auto same = byProgram_.constFind(program.get());
            if (same != byProgram_.constEnd()) {
                index = same.value();
            } else {
                index = int(fonts_.size());
                EmbeddedFont font;
                font.program = program;
                font.raw = raw;
                font.cff = program->outlines() == FontProgram::Outlines::Cff;
                fonts_.push_back(std::move(font));
                byProgram_.insert(program.get(), index);
            }
        }
        // A failure is stored as well, so a face without a usable program is not tried again.
        byRaw_.insert(raw, index);
        return index;
    }

    bool pageContent(const Page& page, QByteArray& c) {
        c.reserve(8 * 1024);
        num(c, pointsPerPixel_);  // rules one pixel of the measuring device wide
        c.append(" w\n");
        for (const Item& item : page.items) {
            // Item positions count down from the top of the paper, PDF ones up from the bottom. On
            // paper 2970 long (841.89 points) an item at y 254 has its top at 769.89, and its box
            // starts at top - h.
            const double x = item.x * PointsPerTenthMm, w = item.w * PointsPerTenthMm;
            const double top = pageHeight_ - item.y * PointsPerTenthMm, h = item.h * PointsPerTenthMm;
            switch (item.kind) {
                case ItemKind::Fill:
                    // Black is the fill colour a page starts with. A white box sets white and then
                    // goes back to black, so text and black boxes never need to set a colour.
                    c.append(item.black ? "" : "1 g ");
                    rect(c, x, top - h, w, h);
                    c.append(item.black ? " re f\n" : " re f 0 g\n");
                    break;
                case ItemKind::Rule:
                    num(c, x);
                    c.append(' ');
                    // The stroke is centred in the height of the box, as when painting on a
                    // device.
                    num(c, top - h / 2);
                    c.append(" m ");
                    num(c, x + w);
                    c.append(' ');
                    num(c, top - h / 2);
                    c.append(" l S\n");
                    break;
                case ItemKind::Text:
                    if (!textItem(c, item)) return false;
                    break;
                case ItemKind::Picture:
                    picture(c, item.picture, x, top - h, w, h);
                    break;
            }
        }
        return true;
    }

    // A picture drawn into its box: the unit square scaled and moved there.
    void picture(QByteArray& c, int index, double x, double y, double w, double h) {
        // An index outside the document's pictures draws nothing and is not marked as used.
        if (index < 0 || size_t(index) >= document_.pictures.size()) return;
        usedPictures_.insert(index);
        // The q and Q pair confines the matrix to this picture. The matrix w 0 0 h x y puts the
        // unit square's lower left corner at x, y.
        c.append("q ");
        num(c, w);
        c.append(" 0 0 ");
        num(c, h);
        c.append(' ');
        num(c, x);
        c.append(' ');
        num(c, y);
        c.append(" cm /Im").append(QByteArray::number(index)).append(" Do Q\n");
    }

    // Each picture the pages show, once: an 8-bit RGB image XObject, with its alpha channel as a
    // soft mask where it has one. Returns the resource names.
    QByteArray writePictures() {
        QByteArray names;
        // The set is sorted and free of duplicates, so a picture used on many pages is written
        // once.
        for (const int index : std::as_const(usedPictures_)) {
            const QImage& source = document_.pictures[size_t(index)];
            const bool alpha = source.hasAlphaChannel();
            const int first = int(offsets_.size());
            // A picture with alpha takes two neighbouring numbers, the image and then its mask, so
            // /SMask can name the mask before it is written.
            offsets_.resize(offsets_.size() + (alpha ? 2 : 1), 0);
            const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
            QByteArray pixels;
            pixels.reserve(qsizetype(rgb.width()) * rgb.height() * 3);
            // Rows are copied one at a time because QImage pads them to a multiple of four bytes:
            // 5 pixels need 15 bytes but occupy 16.
            for (int y = 0; y < rgb.height(); ++y)
                pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
            QByteArray extra = " /Type /XObject /Subtype /Image /Width " + QByteArray::number(rgb.width()) +
                               " /Height " + QByteArray::number(rgb.height()) +
                               " /ColorSpace /DeviceRGB /BitsPerComponent 8";
            if (alpha) extra += " /SMask " + QByteArray::number(first + 1) + " 0 R";
            stream(first, extra, pixels);
            if (alpha) {
                const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
                QByteArray mask;
                mask.reserve(qsizetype(argb.width()) * argb.height());
                // One grey byte per pixel, 0 for fully transparent and 255 for opaque.
                for (int y = 0; y < argb.height(); ++y) {
                    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
                    for (int x = 0; x < argb.width(); ++x) mask.append(char(qAlpha(line[x])));
                }
                stream(first + 1,
                       " /Type /XObject /Subtype /Image /Width " + QByteArray::number(argb.width()) + " /Height " +
                           QByteArray::number(argb.height()) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                       mask);
            }
            names.append("/Im").append(QByteArray::number(index)).append(' ');
            names.append(QByteArray::number(first)).append(" 0 R ");
        }
        return names;
    }

    // Writes only the four operands; the caller appends the operators, "re f" to fill or "re W n"
    // to clip.
    static void rect(QByteArray& c, double x, double y, double w, double h) {
        num(c, x);
        c.append(' ');
        num(c, y);
        c.append(' ');
        num(c, w);
        c.append(' ');
        num(c, h);
    }

    bool textItem(QByteArray& c, const Item& item) {
        const TextRun& run = *item.text;
        const QFont& font = document_.fonts[run.font];
        const auto& shaped = shaped_.of(run, font, device_);
        // Items that share a run are encoded once, with the run's address as the key; only their
        // place on the page differs.
        auto [at, added] = encoded_.try_emplace(&run);
        if (added) {
            at->second.resize(run.lines.size());
            for (size_t i = 0; i < run.lines.size(); ++i)
                if (!encode(run.lines[i].text, shaped[i], at->second[i])) return false;
        }
        const auto& encoded = at->second;
        const double x = item.x * PointsPerTenthMm, w = item.w * PointsPerTenthMm;
        const double top = pageHeight_ - item.y * PointsPerTenthMm, h = item.h * PointsPerTenthMm;
        // Text that overflows is clipped to its box; the clip lasts until the Q after the last
        // line.
        if (run.overflows) {
            c.append("q ");
            rect(c, x, top - h, w, h);
            c.append(" re W n\n");
        }
        // One factor does for both directions, as text() multiplies by pointsPerPixel_, which
        // comes from the same horizontal resolution, and the two cancel out.
        const double sx = device_.logicalDpiX() / 254.0;
        for (size_t i = 0; i < run.lines.size(); ++i) {
            const double atX = (item.x + run.lines[i].x) * sx;
            const double atY = (item.y + run.lines[i].baseline) * sx;
            for (qsizetype k = 0; k < shaped[i].size(); ++k)
                text(c, shaped[i][k], encoded[i][size_t(k)], atX, atY, font);
        }
        if (run.overflows) c.append("Q\n");
        return true;
    }

    // The codes of a line's glyph runs, each glyph with the character of `line` it shows: the
    // next one in reading order that the face maps to it, so the text layer holds what this
    // file shows whatever the process printed before. A missing glyph stands for the next
    // character no face of the line has. False when a face cannot be embedded.
    bool encode(const QString& line, const QList<QGlyphRun>& runs, std::vector<EncodedRun>& out) {
        // In UCS-4 a character above U+FFFF is one element, so it can be compared with a glyph in
        // a single step.
        const QList<uint> text = line.toUcs4();
        out.resize(size_t(runs.size()));
        std::vector<char32_t> missing;
        // Kept for the whole line, so missing characters are handed out in order across its runs.
        size_t nextMissing = 0;
        bool missingKnown = false;
        for (qsizetype r = 0; r < runs.size(); ++r) {
            const QList<quint32> glyphs = runs[r].glyphIndexes();
            EncodedRun& encoded = out[size_t(r)];
            encoded.codes.reserve(size_t(glyphs.size()));
            // Such a run keeps font -1 and no codes, and text() draws nothing for it.
            if (glyphs.isEmpty()) continue;
            const QRawFont raw = runs[r].rawFont();
            encoded.font = fontOf(raw);
            if (encoded.font < 0) return false;
            EmbeddedFont& font = fonts_[size_t(encoded.font)];
            FontProgram& program = *font.program;
            // Each run searches from the start of the line again, as it does not know where its
            // own characters begin.
            qsizetype cursor = 0;
            for (const quint32 g : glyphs) {
                if (g == 0) {
                    if (!missingKnown) {
                        missingKnown = true;
                        if (!missingCharacters(text, runs, missing)) return false;
                    }
                    encoded.codes.push_back(0);
                    encoded.missing.push_back(nextMissing < missing.size() ? missing[nextMissing++] : 0);
                    continue;
                }
                char32_t character = 0;
                // Going on from the cursor gives repeated glyphs their successive characters: in
                // "ABA" the two A glyphs take positions 0 and 2.
                for (qsizetype j = cursor; j < text.size() && !character; ++j)
                    if (program.glyphFor(raw, text[j]) == g) {
                        character = text[j];
                        cursor = j + 1;
                    }
                // Glyphs may come in another order than the text. If "xyz" is drawn as z y x, z
                // moves the cursor to 3 and this loop finds y and x before it. When nothing
                // matches, as for a ligature, the character stays 0 and toUnicode looks for one.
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
    bool missingCharacters(const QList<uint>& text, const QList<QGlyphRun>& runs,
                           std::vector<char32_t>& out) {
        for (const uint code : text) {
            const char32_t ch = code;
            // Spaces, controls and the characters the shaper hides (formats, variation selectors)
            // show no glyph of their own.
            const QChar::Category category = QChar::category(ch);
            // Listed by range because selectors are not caught by the category tests below.
            const bool selector = (ch >= 0xFE00 && ch <= 0xFE0F) || (ch >= 0xE0100 && ch <= 0xE01EF) ||
                                  (ch >= 0x180B && ch <= 0x180F) || ch == 0x034F;
            if (QChar::isSpace(ch) || category == QChar::Other_Control || category == QChar::Other_Format ||
                selector)
                continue;
            bool somewhere = false;
            // One face that has the character is enough. If the first run's face lacks it but the
            // second's has it, it is not missing.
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

    // Draws one run as a text object. Glyphs with the same y share a text matrix and one TJ array,
    // in which numbers between the hex strings correct the spacing; a change of y starts the next
    // matrix and array.
    void text(QByteArray& c, const QGlyphRun& run, const EncodedRun& encoded, double atX, double atY,
              const QFont& requested) {
        const QList<QPointF> positions = run.positions();
        // Must precede the font lookup, since a run without codes has no valid font index.
        if (encoded.codes.empty()) return;
        const int f = encoded.font;
        const EmbeddedFont& font = fonts_[size_t(f)];
        const FontProgram& program = *font.program;
        const double size = run.rawFont().pixelSize() * pointsPerPixel_;
        // Faces without a bold or italic cut are emboldened by stroking and slanted, as on screen.
        const bool bold = requested.weight() >= QFont::DemiBold && !program.boldFace();
        const bool italic = requested.style() != QFont::StyleNormal && !program.italicFace();
        // Mode 2 fills and strokes the outlines, with a stroke of 0.15 points at size 12. The
        // closing Q brings back the fill mode and the line width of the rules.
        if (bold) {
            c.append("q 2 Tr ");
            num(c, size / 80);
            c.append(" w ");
        }
        c.append("BT /F").append(QByteArray::number(f)).append(' ');
        num(c, size);
        c.append(" Tf\n");
        const size_t count = encoded.codes.size();
        size_t i = 0, missing = 0;
        while (i < count) {
            const double y = positions[qsizetype(i)].y();
            // The 0.2 slants the glyphs: a point one unit above the baseline moves 0.2 to the
            // right.
            c.append(italic ? "1 0 0.2 1 " : "1 0 0 1 ");
            num(c, (atX + positions[qsizetype(i)].x()) * pointsPerPixel_);
            c.append(' ');
            num(c, pageHeight_ - (atY + y) * pointsPerPixel_);
            c.append(" Tm [");
            // True while a hex string is open inside the array; each branch below uses it to know
            // whether a closing bracket is due.
            bool hex = false;
            for (;;) {
                const quint16 code = encoded.codes[i];
                // The missing glyph keeps the character it stands for as the text it shows.
                const char32_t actual =
                    code == 0 && missing < encoded.missing.size() ? encoded.missing[missing++] : 0;
                // The text before is shown and a marked span opened, so that extraction yields the
                // replacement text while the missing glyph is drawn. The array and string are
                // opened anew inside the span.
                if (actual) {
                    if (hex) c.append('>');
                    c.append("] TJ /Span << /ActualText ").append(textString(QString::fromUcs4(&actual, 1)));
                    c.append(" >> BDC [<");
                } else if (!hex) {
                    c.append('<');
                }
                hex = true;
                hex16(c, code);
                ++i;
                // Ends the array at the last glyph or where y differs by more than a thousandth of
                // a pixel.
                const bool lineEnds = i == count || std::abs(positions[qsizetype(i)].y() - y) > 1e-3;
                if (!lineEnds) {
                    // The shaped advance against the font's own width, in thousandths of the size.
                    const double moved =
                        (positions[qsizetype(i)].x() - positions[qsizetype(i) - 1].x()) * pointsPerPixel_;
                    // TJ subtracts its numbers from the advance, so a negative one widens the gap.
                    // With a font width of 500, size 10 and glyphs 5.2 points apart, the result is
                    // 500 - 520 = -20, which moves the next glyph 0.2 points to the right.
                    const double adjust = font.width(code) - moved * 1000 / size;
                    if (std::abs(adjust) >= 0.01) {
                        c.append("> ");
                        num(c, adjust);
                        c.append(' ');
                        hex = false;
                    }
                }
                // Closes the span after its single glyph and opens a fresh array for what follows.
                if (actual) {
                    if (hex) c.append('>');
                    c.append("] TJ EMC [");
                    hex = false;
                }
                if (lineEnds) break;
            }
            if (hex) c.append('>');
            c.append("] TJ\n");
        }
        c.append("ET");
        c.append(bold ? " Q\n" : "\n");
    }

    void writeFont(EmbeddedFont& font, int first) {
        const FontProgram& program = *font.program;
        std::vector<quint32> cffGlyphs;
        if (font.cff) {
            // Glyph 0 goes in front, as code 0 may be drawn without being in shown. The map is
            // sorted, so the list ascends.
            cffGlyphs.push_back(0);
            for (const auto& [glyph, character] : font.shown) cffGlyphs.push_back(glyph);
        }
        // A TrueType subset is built from glyphs in code order, whereas a CFF one keeps the face's
        // own numbers.
        const QByteArray face = font.cff ? program.cffSubset(cffGlyphs) : program.subset(font.glyphs);
        if (face.isEmpty())
            throw Error(
                QStringLiteral("字体“%1”的字形数据不完整,无法嵌入 PDF").arg(program.postScriptName()));
        // Subset tag: six letters from the glyph set, so two different subsets never share a name.
        const std::vector<quint32>& used = font.cff ? cffGlyphs : font.glyphs;
        size_t h = qHashRange(used.begin(), used.end(), size_t(program.glyphCount()));
        QByteArray name;
        // Takes the hash as base-26 digits, lowest first, each becoming a letter from A to Z.
        for (int k = 0; k < 6; ++k, h /= 26) name.append(char('A' + h % 26));
        name.append('+').append(program.postScriptName().toLatin1());
        const double scale = 1000.0 / program.unitsPerEm();
        // Font units to thousandths of the size: 1638 of 2048 becomes 800.
        auto scaled = [&](int v) { return QByteArray::number(std::lround(v * scale)); };

        begin(first);
        file_.append("<< /Type /Font /Subtype /Type0 /BaseFont /").append(name);
        // A composite font over CFF outlines carries the name of its encoding after the font name.
        if (font.cff) file_.append("-Identity-H");
        file_.append(" /Encoding /Identity-H /DescendantFonts [").append(QByteArray::number(first + 1));
        file_.append(" 0 R] /ToUnicode ").append(QByteArray::number(first + 4)).append(" 0 R >>");
        end();
        begin(first + 1);
        file_.append("<< /Type /Font /Subtype ").append(font.cff ? "/CIDFontType0" : "/CIDFontType2");
        file_.append(" /BaseFont /").append(name);
        file_.append(" /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>");
        file_.append(" /FontDescriptor ").append(QByteArray::number(first + 2)).append(" 0 R");
        // The codes equal the glyph positions in the subset, so no mapping table is needed.
        if (!font.cff) file_.append(" /CIDToGIDMap /Identity");
        file_.append(" /W [");
        if (font.cff) {
            // The glyphs shown, by their own numbers: runs of consecutive numbers share one list.
            quint32 next = 0;
            // Glyphs 0, 5, 6 and 9 give three lists, starting at 0, 5 and 9, with the widths of 5
            // and 6 together.
            bool open = false;
            for (const quint32 g : cffGlyphs) {
                if (!open || g != next) {
                    if (open) file_.append("] ");
                    file_.append(QByteArray::number(g)).append(" [");
                    open = true;
                }
                file_.append(QByteArray::number(font.width(int(g)))).append(' ');
                next = g + 1;
            }
            if (open) file_.append(']');
        } else {
            // TrueType codes have no gaps, so one list starting at 0 holds every width.
            file_.append("0 [");
            for (size_t n = 0; n < font.glyphs.size(); ++n)
                file_.append(QByteArray::number(font.width(int(n)))).append(' ');
            file_.append(']');
        }
        file_.append("] >>");
        end();
        begin(first + 2);
        const int* box = program.box();
        file_.append("<< /Type /FontDescriptor /FontName /").append(name).append(" /Flags 4 /FontBBox [");
        file_.append(scaled(box[0])).append(' ').append(scaled(box[1])).append(' ');
        file_.append(scaled(box[2])).append(' ').append(scaled(box[3]));
        file_.append("] /ItalicAngle 0 /Ascent ").append(scaled(program.ascent()));
        file_.append(" /Descent ").append(scaled(program.descent()));
        file_.append(" /CapHeight ").append(scaled(program.capHeight()));
        file_.append(" /StemV 80 ").append(font.cff ? "/FontFile3 " : "/FontFile2 ");
        file_.append(QByteArray::number(first + 3)).append(" 0 R >>");
        end();
        // CFF data names its format in the dictionary; TrueType data states its length before
        // compression.
        if (font.cff)
            stream(first + 3, " /Subtype /CIDFontType0C", face);
        else
            stream(first + 3, " /Length1 " + QByteArray::number(face.size()), face);
        stream(first + 4, "", toUnicode(font));
    }

    // Each code's character as this file shows it; a glyph no text of the file explains (a
    // shaped form) takes the lowest character the face maps to it.
    static QByteArray toUnicode(EmbeddedFont& font) {
        QByteArray map(
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
            "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
        std::vector<std::pair<quint16, char32_t>> entries;
        FontProgram& program = *font.program;
        // A character of 0 is looked up from the glyph in the face. If that finds none either, the
        // code gets no entry.
        auto add = [&](quint16 code, quint32 glyph, char32_t ch) {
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
        // A bfchar block may hold at most 100 entries, so 250 are written as 100, 100 and 50.
        for (size_t start = 0; start < entries.size(); start += 100) {
            const size_t stop = std::min(entries.size(), start + 100);
            map.append(QByteArray::number(qulonglong(stop - start))).append(" beginbfchar\n");
            for (size_t k = start; k < stop; ++k) {
                map.append('<');
                hex16(map, entries[k].first);
                map.append("> <");
                const char32_t ch = entries[k].second;
                // The target text is UTF-16, so U+20000 is written as the surrogates D840 and
                // DC00.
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

    const Document& document_;
    const QPaintDevice& device_;
    ShapedLines shaped_;
    double pageHeight_ = 0, pointsPerPixel_ = 0;
    QString title_;
    QByteArray file_;
    Deflater deflater_;
    // Holds the latest compressed stream and is reused, so each stream() call overwrites it.
    QByteArray packed_;
    // Byte offset in file_ of each object, by object number.
    std::vector<qsizetype> offsets_;
    // The index is also the number in the font's resource name, so entries are only appended and
    // never reordered.
    std::vector<EmbeddedFont> fonts_;
    std::set<int> usedPictures_;  // pictures the pages draw, written once each
    QHash<QRawFont, int> byRaw_;
    QHash<const FontProgram*, int> byProgram_;
    // Keyed by address, so the document's runs must stay in place while the file is built.
    std::unordered_map<const TextRun*, std::vector<std::vector<EncodedRun>>> encoded_;
};

}  // namespace

void writePdf(const Document& document, QIODevice& out, const QString& title) {
    if (document.pageCount() == 0) throw Error(QStringLiteral("报表“%1”没有可输出的页面").arg(title));
    const TracePhase phase("pdf");
    ensureFonts();
    // False means that no byte has reached out yet, so Qt can write its own file from the same
    // position. Errors are thrown instead and do not lead to the fallback.
    if (PdfFile(document).write(out, title)) return;
    writePdfThroughQt(document, out, title);
}

void writePdfThroughQt(const Document& document, QIODevice& out, const QString& title) {
    if (document.pageCount() == 0) throw Error(QStringLiteral("报表“%1”没有可输出的页面").arg(title));
    ensureFonts();
    QPdfWriter writer(&out);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Ostrivan"));
    // Set before the painter begins, because begin opens the first page with this layout.
    if (!writer.setPageLayout(pageLayout(document)))
        throw Error(QStringLiteral("PDF 输出不接受页面设置 %1 x %2 mm")
                        .arg(document.page.paperWidth / 10.0)
                        .arg(document.page.paperLength / 10.0));
    QPainter painter;
    if (!painter.begin(&writer)) throw Error(QStringLiteral("无法开始写入 PDF 文件“%1”").arg(title));
    // QPdfWriter's origin is the printable area; the document's is the paper corner.
    const QPointF origin = writer.pageLayout().paintRectPixels(writer.resolution()).topLeft();
    // One painter object serves all pages, so its shaped lines can be used again on later pages.
    PagePainter pages(document);
    for (int page = 1; page <= document.pageCount(); ++page) {
        // The first page is already open once begin succeeds; a call before it would leave a blank
        // page.
        if (page > 1) writer.newPage();
        painter.save();
        // Moves the origin back to the paper corner. Save and restore around each page keep the
        // shift from adding up.
        painter.translate(-origin);
        pages.paint(page, painter);
        painter.restore();
    }
    painter.end();
}

}  // namespace ostrivan::engine
