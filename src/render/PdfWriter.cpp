// SPDX-License-Identifier: Apache-2.0
#include "render/PdfWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>

#include <QBuffer>
#include <QDateTime>
#include <QGlyphRun>
#include <QIODevice>
#include <QImage>
#include <QPageLayout>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include "app/CallTrace.h"
#include "app/Error.h"
#include "engine/Barcode.h"
#include "engine/Fonts.h"
#include "engine/TextMeasurer.h"
#include "render/FontSubset.h"
#include "render/Painter.h"
#include "render/PdfFonts.h"
#include "render/PdfObjects.h"
#include "render/ShapedLines.h"

namespace ostrivan::render {

using engine::Document;
using engine::Item;
using engine::ItemKind;
using engine::Page;
using engine::TextRun;
using pdf::hex16;
using pdf::num;
using pdf::textString;

namespace {
constexpr double PointsPerTenthMm = 72.0 / 254.0;
}  // namespace

class PdfFile {
public:
    PdfFile(const QString& title, PdfSink sink)
        : device_(engine::measuringDevice()), title_(title), objects_(title, std::move(sink)) {
        pointsPerPixel_ = 72.0 / device_.logicalDpiX();
        objects_.add(FirstPage - 1);
    }

    // Page `index` of `document` as the next page of the file; false when a face cannot be
    // embedded here.
    bool addPage(const Document& document, const Page& shown) {
        document_ = &document;
        pageHeight_ = document.page.paperLength * PointsPerTenthMm;
        QByteArray content;
        content.reserve(8 * 1024);
        num(content, pointsPerPixel_);  // rules one pixel of the measuring device wide
        content.append(" w\n");
        size_t from = 0;
        if (!placeForm(shown, content, from)) return false;
        if (!pageContent(shown, from, content)) return false;
        const int page = objects_.add(2);
        if (isPage_.size() <= size_t(page)) isPage_.resize(size_t(page) + 1);
        isPage_[size_t(page)] = true;
        ++pages_;
        QByteArray& file = objects_.bytes();
        objects_.begin(page);
        file.append("<< /Type /Page /Parent 2 0 R /Resources 4 0 R /MediaBox [0 0 ");
        num(file, document.page.paperWidth * PointsPerTenthMm);
        file.append(' ');
        num(file, pageHeight_);
        file.append("] /Contents ").append(QByteArray::number(page + 1)).append(" 0 R >>");
        objects_.end();
        objects_.stream(page + 1, "", content);
        return true;
    }

    // Forgets the text runs only this file still holds: those of pages whose items are gone.
    // Looked over once the runs kept have doubled since the last time, so a page's worth of runs
    // costs no walk over the thousands the generation still holds (its measured texts); the
    // cache stays within twice what others hold. The shaped lines go with the codes, while the
    // run is still held.
    void releaseUnheld() {
        if (encoded_.size() < 2 * keptAfterRelease_ + 1024) return;
        for (auto it = encoded_.begin(); it != encoded_.end();) {
            if (it->second.run.use_count() != 1) {
                ++it;
                continue;
            }
            shaped_.forget(*it->second.run);
            it = encoded_.erase(it);
        }
        keptAfterRelease_ = encoded_.size();
    }

    // The fonts, pictures, resources, page tree, catalog and info after the pages: the file ends.
    // `document` holds the fonts and pictures the pages used.
    void finish(const Document& document) {
        if (pages_ == 0) throw Error(QStringLiteral("报表“%1”没有可输出的页面").arg(title_));
        document_ = &document;
        QByteArray& file = objects_.bytes();
        QByteArray fontNames;
        for (int f = 0; f < fonts_.count(); ++f) {
            const int first = objects_.add(5);
            fonts_.write(f, objects_, first);
            fontNames.append("/F").append(QByteArray::number(f)).append(' ');
            fontNames.append(QByteArray::number(first)).append(" 0 R ");
        }
        QByteArray pictureNames = writePictures();
        if (form_.object)
            pictureNames.append("/Fm0 ").append(QByteArray::number(form_.object)).append(" 0 R ");
        for (const auto& [key, form] : patterns_)
            pictureNames.append("/Qr").append(QByteArray::number(key)).append(' ').append(QByteArray::number(form)).append(" 0 R ");
        objects_.begin(4);
        file.append("<< /Font << ").append(fontNames).append(">>");
        if (!pictureNames.isEmpty()) file.append(" /XObject << ").append(pictureNames).append(">>");
        file.append(" >>");
        objects_.end();
        objects_.begin(2);
        file.append("<< /Type /Pages /Count ").append(QByteArray::number(pages_)).append(" /Kids [");
        for (size_t page = 0; page < isPage_.size(); ++page) {
            if (!isPage_[page]) continue;
            file.append(QByteArray::number(qulonglong(page))).append(" 0 R ");
            objects_.handOut();  // a long file's page list goes out in chunks too
        }
        file.append("] >>");
        objects_.end();
        objects_.begin(1);
        file.append("<< /Type /Catalog /Pages 2 0 R >>");
        objects_.end();
        objects_.begin(3);
        file.append("<< /Title ").append(textString(title_));
        file.append(" /Creator ").append(textString(QStringLiteral("Ostrivan")));
        file.append(" /Producer ").append(textString(QStringLiteral("Ostrivan")));
        file.append(" /CreationDate (D:")
            .append(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1())
            .append("Z) >>");
        objects_.end();
        objects_.finish();
    }

private:
    static constexpr int FirstPage = 5;  // 1 catalog, 2 page tree, 3 info, 4 resources

    // The items a long report's pages begin with alike (its page header) are drawn once, as a
    // form each such page places: the pages then share most of their bytes. The first two pages
    // that begin with the same items make it; a page that does not begin with them draws all
    // its items itself. Text items are alike when they show the same run, which the form holds.
    static constexpr size_t kFormItems = 8;     // fewer alike items are not worth a form
    static constexpr size_t kFormLimit = 4096;  // items of a page start looked at
    struct Form {
        int object = 0;
        Page start;  // its items, with the codes they show
    };

    // Codes are alike when their modules are: each page has its own.
    static bool sameSymbol(const Page& pa, const Item& a, const Page& pb, const Item& b) {
        if (a.picture < 0 || b.picture < 0 || size_t(a.picture) >= pa.symbols.size() ||
            size_t(b.picture) >= pb.symbols.size())
            return a.picture == b.picture;
        const engine::Symbol &sa = pa.symbols[size_t(a.picture)], &sb = pb.symbols[size_t(b.picture)];
        const std::span<const engine::SymbolBar> ba = pa.barsOf(sa), bb = pb.barsOf(sb);
        return sa.width == sb.width && sa.height == sb.height && sa.pattern == sb.pattern && sa.at == sb.at &&
               sa.format == sb.format &&
               std::equal(ba.begin(), ba.end(), bb.begin(), bb.end(), [](const auto& u, const auto& v) {
                   return u.x == v.x && u.y == v.y && u.w == v.w && u.h == v.h;
               });
    }

    static bool sameItem(const Page& pa, const Item& a, const Page& pb, const Item& b) {
        return a.kind == b.kind && a.black == b.black && a.text == b.text &&
               (a.kind == ItemKind::Symbol ? sameSymbol(pa, a, pb, b) : a.picture == b.picture) &&
               std::equal_to<float>()(a.x, b.x) && std::equal_to<float>()(a.y, b.y) &&
               std::equal_to<float>()(a.w, b.w) && std::equal_to<float>()(a.h, b.h);
    }

    static size_t alikeStart(const Page& a, const Page& b) {
        const size_t most = std::min(a.items.size(), b.items.size());
        size_t n = 0;
        while (n < most && sameItem(a, a.items[n], b, b.items[n])) ++n;
        return n;
    }

    // The first `n` items of `page`, with the codes they show (renumbered).
    static Page startOf(const Page& page, size_t n) {
        Page start;
        start.items.assign(page.items.begin(), page.items.begin() + qsizetype(n));
        for (Item& item : start.items) {
            if (item.kind != ItemKind::Symbol || item.picture < 0 ||
                size_t(item.picture) >= page.symbols.size())
                continue;
            engine::Symbol symbol = page.symbols[size_t(item.picture)];
            const std::span<const engine::SymbolBar> bars = page.barsOf(symbol);
            symbol.first = std::uint32_t(start.symbolBars.size());
            start.symbolBars.insert(start.symbolBars.end(), bars.begin(), bars.end());
            item.picture = int(start.symbols.size());
            start.symbols.push_back(symbol);
        }
        return start;
    }

    // How many of the page's first items lie in the first band it placed (its page header): a
    // form stops there, so rows that happen to repeat where the last page's stood stay out of it.
    static size_t firstBandItems(const Page& page) {
        if (page.bands.empty()) return page.items.size();
        const float bottom = float(page.bands.front().y + page.bands.front().height) + engine::kFrameWidth;
        size_t n = 0;
        while (n < page.items.size() && page.items[n].y + page.items[n].h <= bottom) ++n;
        return n;
    }

    // Puts the form on the page when the page begins with its items (making it from this page
    // and the one before when there is none yet); `from` is then the first item after them.
    bool placeForm(const Page& page, QByteArray& content, size_t& from) {
        if (!form_.object) {
            const size_t start = std::min(firstBandItems(page), kFormLimit);
            const size_t alike = std::min(alikeStart(previousStart_, page), start);
            if (alike < kFormItems) {
                previousStart_ = startOf(page, start);
                return true;
            }
            previousStart_ = Page{};
            form_.start = startOf(page, alike);
            QByteArray body;
            if (!pageContent(form_.start, 0, body)) return false;
            form_.object = objects_.add(1);
            QByteArray extra(" /Type /XObject /Subtype /Form /BBox [0 0 ");
            num(extra, document_->page.paperWidth * PointsPerTenthMm);
            extra.append(' ');
            num(extra, pageHeight_);
            extra.append("] /Resources 4 0 R");
            objects_.stream(form_.object, extra, body);
        }
        if (alikeStart(form_.start, page) != form_.start.items.size()) return true;
        content.append("/Fm0 Do\n");
        from = form_.start.items.size();
        return true;
    }

    bool pageContent(const Page& page, size_t from, QByteArray& c) {
        const std::vector<Item>& items = page.items;
        for (size_t i = from; i < items.size(); ++i) {
            const Item& item = items[i];
            const double x = item.x * PointsPerTenthMm, w = item.w * PointsPerTenthMm;
            const double top = pageHeight_ - item.y * PointsPerTenthMm, h = item.h * PointsPerTenthMm;
            switch (item.kind) {
                case ItemKind::Fill:
                    if (item.black || item.picture < 0) {
                        c.append(item.black ? "" : "1 g ");
                        rect(c, x, top - h, w, h);
                        c.append(item.black ? " re f\n" : " re f 0 g\n");
                    } else {
                        const QRgb color = document_->fillColor(item);
                        for (const int part : {qRed(color), qGreen(color), qBlue(color)}) {
                            num(c, part / 255.0);
                            c.append(' ');
                        }
                        c.append("rg ");
                        rect(c, x, top - h, w, h);
                        c.append(" re f 0 g\n");
                    }
                    break;
                case ItemKind::Symbol:
                    symbol(c, page, item, x, top, w, h);
                    break;
                case ItemKind::Rule:
                    num(c, x);
                    c.append(' ');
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

    // A printed code's modules in whole-module numbers, scaled into the box: the corner of the
    // symbol inside its quiet zone the origin, y downwards, so a QR code of a few hundred modules
    // is a few hundred short numbers. What every QR code of its version has alike is a form of
    // the file's, placed there.
    void symbol(QByteArray& c, const Page& page, const Item& item, double x, double top, double w, double h) {
        if (item.picture < 0 || size_t(item.picture) >= page.symbols.size()) return;
        const engine::Symbol& symbol = page.symbols[size_t(item.picture)];
        const std::span<const engine::SymbolBar> bars = page.barsOf(symbol);
        if (symbol.width <= 0 || symbol.height <= 0 || (bars.empty() && !symbol.pattern)) return;
        const double mx = w / symbol.width, my = h / symbol.height;
        c.append("q ");
        num(c, mx);
        c.append(" 0 0 ");
        num(c, -my);
        c.append(' ');
        num(c, x + mx * symbol.at);
        c.append(' ');
        num(c, top - my * symbol.at);
        c.append(" cm\n");
        appendBars(c, bars, symbol.at);
        if (symbol.pattern) {
            // The version's form, and that of its format information (level and mask).
            for (const int format : {0, int(symbol.format)}) {
                const int key = symbol.pattern * 33 + format;
                if (format > 32 || (format > 0 && engine::qrPatternBars(symbol.pattern, format).empty())) continue;
                auto [form, added] = patterns_.try_emplace(key, 0);
                if (added) {
                    QByteArray body;
                    appendBars(body, engine::qrPatternBars(symbol.pattern, format), 0);
                    const int size = 4 * symbol.pattern + 17;
                    form->second = objects_.add(1);
                    const QByteArray extra = " /Type /XObject /Subtype /Form /BBox [0 0 " + QByteArray::number(size) +
                                             ' ' + QByteArray::number(size) + "] /Resources << >>";
                    objects_.stream(form->second, extra, body);
                }
                c.append("/Qr").append(QByteArray::number(key)).append(" Do\n");
            }
        }
        c.append("Q\n");
    }

    // Bars as `x y w h re` (moved `origin` modules up and left), filled; written in place,
    // numbers below 1000 from a table.
    static void appendBars(QByteArray& c, std::span<const engine::SymbolBar> bars, int origin) {
        if (bars.empty()) return;
        struct Numbers {
            char text[1000][4];
            std::uint8_t length[1000];
        };
        static const Numbers numbers = [] {
            Numbers n{};
            for (int v = 0; v < 1000; ++v) {
                char* end = std::to_chars(n.text[v], n.text[v] + 3, v).ptr;
                *end = ' ';
                n.length[v] = std::uint8_t(end - n.text[v] + 1);
            }
            return n;
        }();
        // Four numbers below 65536 and "re" take at most 27 bytes a bar.
        const qsizetype at = c.size();
        c.resize(at + qsizetype(bars.size()) * 27 + 8);
        char* out = c.data() + at;
        char* const limit = c.data() + c.size();
        for (const engine::SymbolBar& bar : bars) {
            for (const unsigned v : {unsigned(std::max(0, bar.x - origin)), unsigned(std::max(0, bar.y - origin)),
                                     unsigned(bar.w), unsigned(bar.h)}) {
                if (v < 1000) {
                    std::memcpy(out, numbers.text[v], 4);
                    out += numbers.length[v];
                } else {
                    out = std::to_chars(out, limit, v).ptr;
                    *out++ = ' ';
                }
            }
            *out++ = 'r';
            *out++ = 'e';
            *out++ = '\n';
        }
        *out++ = 'f';
        *out++ = '\n';
        c.resize(out - c.data());
    }

    // A picture drawn into its box: the unit square scaled and moved there.
    void picture(QByteArray& c, int index, double x, double y, double w, double h) {
        if (index < 0 || size_t(index) >= document_->pictures.size()) return;
        usedPictures_.insert(index);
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
        for (const int index : std::as_const(usedPictures_)) {
            const QImage& source = document_->pictures[size_t(index)];
            const bool alpha = source.hasAlphaChannel();
            const int first = objects_.add(alpha ? 2 : 1);
            const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
            QByteArray pixels;
            pixels.reserve(qsizetype(rgb.width()) * rgb.height() * 3);
            for (int y = 0; y < rgb.height(); ++y)
                pixels.append(reinterpret_cast<const char*>(rgb.constScanLine(y)),
                              qsizetype(rgb.width()) * 3);
            QByteArray extra = " /Type /XObject /Subtype /Image /Width " + QByteArray::number(rgb.width()) +
                               " /Height " + QByteArray::number(rgb.height()) +
                               " /ColorSpace /DeviceRGB /BitsPerComponent 8";
            if (alpha) extra += " /SMask " + QByteArray::number(first + 1) + " 0 R";
            objects_.stream(first, extra, pixels);
            if (alpha) {
                const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
                QByteArray mask;
                mask.reserve(qsizetype(argb.width()) * argb.height());
                for (int y = 0; y < argb.height(); ++y) {
                    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
                    for (int x = 0; x < argb.width(); ++x) mask.append(char(qAlpha(line[x])));
                }
                objects_.stream(first + 1,
                                " /Type /XObject /Subtype /Image /Width " + QByteArray::number(argb.width()) +
                                    " /Height " + QByteArray::number(argb.height()) +
                                    " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                mask);
            }
            names.append("/Im").append(QByteArray::number(index)).append(' ');
            names.append(QByteArray::number(first)).append(" 0 R ");
        }
        return names;
    }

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
        const QFont& font = document_->fonts[run.font];
        const auto& shaped = shaped_.of(run, font, device_);
        auto [at, added] = encoded_.try_emplace(&run);
        if (added) {
            at->second.run = item.text;
            at->second.lines.resize(run.lines.size());
            for (size_t i = 0; i < run.lines.size(); ++i)
                if (!fonts_.encode(run.lines[i].text, shaped[i], at->second.lines[i])) return false;
        }
        const auto& encoded = at->second.lines;
        const double x = item.x * PointsPerTenthMm, w = item.w * PointsPerTenthMm;
        const double top = pageHeight_ - item.y * PointsPerTenthMm, h = item.h * PointsPerTenthMm;
        if (run.overflows) {
            c.append("q ");
            rect(c, x, top - h, w, h);
            c.append(" re W n\n");
        }
        const double sx = device_.logicalDpiX() / 254.0;
        // A coloured text fills and (emboldened) strokes in its colour; black is the page's own.
        const bool coloured = (run.color & 0xffffff) != 0;
        if (coloured) {
            QByteArray rgb;
            for (const int part : {qRed(run.color), qGreen(run.color), qBlue(run.color)}) {
                num(rgb, part / 255.0);
                rgb.append(' ');
            }
            c.append("q ").append(rgb).append("rg ").append(rgb).append("RG\n");
        }
        for (size_t i = 0; i < run.lines.size(); ++i) {
            const double atX = (item.x + run.lines[i].x) * sx;
            const double atY = (item.y + run.lines[i].baseline) * sx;
            for (qsizetype k = 0; k < shaped[i].size(); ++k)
                text(c, shaped[i][k], encoded[i][size_t(k)], atX, atY, font);
        }
        if (coloured) c.append("Q\n");
        if (run.overflows) c.append("Q\n");
        return true;
    }

    void text(QByteArray& c, const QGlyphRun& run, const EncodedRun& encoded, double atX, double atY,
              const QFont& requested) {
        const QList<QPointF> positions = run.positions();
        if (encoded.codes.empty()) return;
        const int f = encoded.font;
        const FontProgram& program = fonts_.program(f);
        const double size = run.rawFont().pixelSize() * pointsPerPixel_;
        // Faces without a bold or italic cut are emboldened by stroking and slanted, as on screen.
        const bool bold = requested.weight() >= QFont::DemiBold && !program.boldFace();
        const bool italic = requested.style() != QFont::StyleNormal && !program.italicFace();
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
            c.append(italic ? "1 0 0.2 1 " : "1 0 0 1 ");
            num(c, (atX + positions[qsizetype(i)].x()) * pointsPerPixel_);
            c.append(' ');
            num(c, pageHeight_ - (atY + y) * pointsPerPixel_);
            c.append(" Tm [");
            bool hex = false;
            for (;;) {
                const quint16 code = encoded.codes[i];
                // The missing glyph keeps the character it stands for as the text it shows.
                const char32_t actual =
                    code == 0 && missing < encoded.missing.size() ? encoded.missing[missing++] : 0;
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
                const bool lineEnds = i == count || std::abs(positions[qsizetype(i)].y() - y) > 1e-3;
                if (!lineEnds) {
                    // The shaped advance against the font's own width, in thousandths of the size.
                    const double moved =
                        (positions[qsizetype(i)].x() - positions[qsizetype(i) - 1].x()) * pointsPerPixel_;
                    const double adjust = fonts_.width(f, code) - moved * 1000 / size;
                    if (std::abs(adjust) >= 0.01) {
                        c.append("> ");
                        num(c, adjust);
                        c.append(' ');
                        hex = false;
                    }
                }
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

    // A run's lines in the codes of the embedded fonts; the run is held so no other run can come
    // to its address while its codes are kept.
    struct Encoded {
        std::shared_ptr<const TextRun> run;
        std::vector<std::vector<EncodedRun>> lines;
    };

    const Document* document_ = nullptr;  // the pages' fonts and pictures
    const QPaintDevice& device_;
    QString title_;
    ShapedLines shaped_;
    double pageHeight_ = 0, pointsPerPixel_ = 0;
    PdfObjects objects_;
    PdfFonts fonts_;
    // Which objects are pages (a bit an object: pages are numbered in page order), and how many.
    std::vector<bool> isPage_;
    int pages_ = 0;
    Form form_;
    Page previousStart_;          // the last page's first items, until the form is made
    // The forms of QR codes' shared modules, by version × 33 + format (0: the version's
    // patterns), each once drawn.
    std::map<int, int> patterns_;
    std::set<int> usedPictures_;  // pictures the pages draw, written once each
    std::unordered_map<const TextRun*, Encoded> encoded_;
    size_t keptAfterRelease_ = 0;
};

PdfStream::PdfStream(const QString& title, PdfSink sink)
    : file_(std::make_unique<PdfFile>(title, std::move(sink))) {
    engine::ensureFonts();
}

PdfStream::~PdfStream() = default;

bool PdfStream::addPage(const Document& document, int index) {
    const TracePhase phase("pdf");
    return file_->addPage(document, document.pageAt(index));
}

bool PdfStream::addPage(const Document& document, const engine::Page& page) {
    const TracePhase phase("pdf");
    return file_->addPage(document, page);
}

void PdfStream::releaseUnheld() {
    file_->releaseUnheld();
}

void PdfStream::finish(const Document& document) {
    const TracePhase phase("pdf");
    file_->finish(document);
}

bool writePdfPages(const Document& document, const QString& title, const PdfSink& sink) {
    if (document.pageCount() == 0) throw Error(QStringLiteral("报表“%1”没有可输出的页面").arg(title));
    PdfStream stream(title, sink);
    for (int p = 0; p < document.pageCount(); ++p)
        if (!stream.addPage(document, p)) return false;
    stream.finish(document);
    return true;
}

bool writePdfPages(const Document& frame, int count, const PageAt& pageAt, const QString& title,
                   const PdfSink& sink) {
    if (count <= 0) throw Error(QStringLiteral("报表“%1”没有可输出的页面").arg(title));
    PdfStream stream(title, sink);
    for (int p = 0; p < count; ++p) {
        if (!stream.addPage(frame, *pageAt(p))) return false;
        stream.releaseUnheld();
    }
    stream.finish(frame);
    return true;
}

QByteArray pdfOf(const Document& document, const QString& title) {
    QByteArray pdf;
    if (writePdfPages(document, title, [&pdf](const char* data, qsizetype size) { pdf.append(data, size); }))
        return pdf;
    pdf.clear();
    QBuffer out(&pdf);
    out.open(QIODevice::WriteOnly);
    writePdfThroughQt(document, out, title);
    return pdf;
}

void writePdf(const Document& document, QIODevice& out, const QString& title) {
    const QByteArray pdf = pdfOf(document, title);
    if (out.write(pdf) != pdf.size())
        throw Error(QStringLiteral("PDF“%1”无法写出: %2").arg(title, out.errorString()));
}

void writePdfThroughQt(const Document& document, QIODevice& out, const QString& title) {
    writePdfThroughQt(
        document, document.pageCount(),
        [&document](int index) {
            return std::shared_ptr<const Page>(std::shared_ptr<const Page>(), &document.pageAt(index));
        },
        out, title);
}

void writePdfThroughQt(const Document& frame, int count, const PageAt& pageAt, QIODevice& out,
                       const QString& title) {
    if (count <= 0) throw Error(QStringLiteral("报表“%1”没有可输出的页面").arg(title));
    engine::ensureFonts();
    QPdfWriter writer(&out);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Ostrivan"));
    if (!writer.setPageLayout(pageLayout(frame)))
        throw Error(QStringLiteral("PDF 输出不接受页面设置 %1 x %2 mm")
                        .arg(frame.page.paperWidth / 10.0)
                        .arg(frame.page.paperLength / 10.0));
    QPainter painter;
    if (!painter.begin(&writer)) throw Error(QStringLiteral("无法开始写入 PDF 文件“%1”").arg(title));
    // QPdfWriter's origin is the printable area; the document's is the paper corner.
    const QPointF origin = writer.pageLayout().paintRectPixels(writer.resolution()).topLeft();
    PagePainter pages(frame);
    for (int page = 0; page < count; ++page) {
        if (page > 0) writer.newPage();
        painter.save();
        painter.translate(-origin);
        pages.paint(*pageAt(page), painter);
        painter.restore();
    }
    painter.end();
}

}  // namespace ostrivan::render
