// SPDX-License-Identifier: Apache-2.0
#include "engine/Barcode.h"

#include <zint.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine/QrCode.h"

namespace ostrivan::engine {

namespace {

struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

int zintSymbology(Symbology s) {
    switch (s) {
        case Symbology::QrCode:
            return BARCODE_QRCODE;
        case Symbology::DataMatrix:
            return BARCODE_DATAMATRIX;
        case Symbology::Pdf417:
            return BARCODE_PDF417;
        case Symbology::Code128:
            return BARCODE_CODE128;
        case Symbology::Code39:
            return BARCODE_CODE39;
        case Symbology::Ean13:
            return BARCODE_EANX;
    }
    return BARCODE_QRCODE;
}

int eanCheckDigit(const QString& twelve) {
    int sum = 0;
    for (qsizetype i = 0; i < 12; ++i) sum += (twelve[i].unicode() - u'0') * (i % 2 ? 3 : 1);
    return (10 - sum % 10) % 10;
}

// What the 1-D codes can carry, said before the encoder is asked, in the system's words.
QString refusedCharacters(Symbology s, const QString& text) {
    switch (s) {
        case Symbology::Ean13: {
            bool digits = text.size() == 12 || text.size() == 13;
            for (const QChar c : text) digits &= c >= u'0' && c <= u'9';
            if (!digits) return QStringLiteral("EAN-13 只能是 12 位数字(校验位自动加上)或带校验位的 13 位数字");
            if (text.size() == 13 && text[12].unicode() - u'0' != eanCheckDigit(text))
                return QStringLiteral("EAN-13 的校验位应为 %1").arg(eanCheckDigit(text));
            return {};
        }
        case Symbology::Code39: {
            static const QString allowed = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%");
            for (const QChar c : text)
                if (!allowed.contains(c))
                    return QStringLiteral("Code 39 只能有数字、大写字母、空格和 - . $ / + %(“%1”不行)").arg(c);
            return {};
        }
        case Symbology::Code128:
            for (const QChar c : text)
                if (c.unicode() < 0x20 || c.unicode() > 0x7e)
                    return QStringLiteral("Code 128 只能有 ASCII 字符(“%1”不行)").arg(c);
            return {};
        default:
            return {};
    }
}

// A row of modules as 64-bit words, module x at bit x + offset, so runs are found a word at a
// time and a code costs its runs rather than its modules.
struct BitRow {
    const std::uint64_t* words;
    int offset, width;
    // The first module at or after `from` that is dark (`dark`) or light; `width` if none is.
    int next(int from, bool dark) const {
        for (int x = from; x < width;) {
            const int bit = x + offset;
            const std::uint64_t word = (dark ? words[bit >> 6] : ~words[bit >> 6]) >> (bit & 63);
            if (word) return std::min(width, x + std::countr_zero(word));
            x += 64 - (bit & 63);
        }
        return width;
    }
};

// A row of zint's modules (module x at bit x % 8 of byte x / 8) in words.
struct ZintRow {
    std::array<std::uint64_t, 18> words{};  // 1152 modules, as many as a zint row holds

    ZintRow(const unsigned char* bits, int modules) {
        for (int i = 0; i * 64 < modules; ++i) {
            std::uint64_t word;
            std::memcpy(&word, bits + 8 * i, sizeof word);
            if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
            words[size_t(i)] = word;
        }
    }
};

// The bars of `rows` rows of modules (`row(i)` the i-th), quiet zone `left` and `top` modules,
// appended to `out`: each row's runs of dark modules, a run the row above ended with at the same
// place and width made taller instead.
template <typename RowOf>
void appendBars(int rows, int rowHeight, int left, int top, const RowOf& row, std::vector<SymbolBar>& out) {
    // The bars reaching the last row, in x order: a row of 1152 modules has at most 576 runs.
    std::array<std::uint32_t, 576> lists[2];
    size_t counts[2] = {0, 0};
    int last = 0;
    for (int r = 0; r < rows; ++r) {
        const BitRow modules = row(r);
        const std::uint32_t* above = lists[last].data();
        const size_t aboveCount = counts[last];
        std::uint32_t* below = lists[1 - last].data();
        size_t belowCount = 0, a = 0;
        for (int x = modules.next(0, true); x < modules.width;) {
            const int end = modules.next(x + 1, false);
            const auto bx = std::uint16_t(left + x), bw = std::uint16_t(end - x);
            while (a < aboveCount && out[above[a]].x < bx) ++a;
            if (a < aboveCount && out[above[a]].x == bx && out[above[a]].w == bw) {
                out[above[a]].h = std::uint16_t(out[above[a]].h + rowHeight);
                below[belowCount++] = above[a];
            } else {
                below[belowCount++] = std::uint32_t(out.size());
                out.push_back({bx, std::uint16_t(top + r * rowHeight), bw, std::uint16_t(rowHeight)});
            }
            x = modules.next(end, true);
        }
        counts[1 - last] = belowCount;
        last = 1 - last;
    }
}

// The same for rows of one word (a QR code up to version 9), module x at bit x + kMargin: a run
// goes on from the row above where both rows agree over it and the light module each side of it.
void appendBarsOfWords(const std::uint64_t* words, int rows, int at, std::vector<SymbolBar>& out) {
    std::uint32_t barAt[64];  // the bar a run starting at a bit of the row above belongs to
    std::uint64_t above = 0;
    for (int r = 0; r < rows; ++r) {
        const std::uint64_t row = words[r], changed = row ^ above;
        std::uint64_t starts = row & ~(row << 1), ends = row & ~(row >> 1);
        while (starts) {
            const int s = std::countr_zero(starts), e = std::countr_zero(ends);
            starts &= starts - 1;
            ends &= ends - 1;
            // Bits s - 1 to e + 1: the run and a light module each side (s ≥ kMargin).
            const std::uint64_t span =
                (e - s + 3 >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << (e - s + 3)) - 1) << (s - 1);
            if (!(changed & span) && r > 0) {
                ++out[barAt[s]].h;
            } else {
                barAt[s] = std::uint32_t(out.size());
                out.push_back({std::uint16_t(at + s - QrCode::kMargin), std::uint16_t(at + r),
                               std::uint16_t(e - s + 1), 1});
            }
        }
        above = row;
    }
}

// A QR code by our own encoder: L raised as far as the version allows unless a level is set, the
// mask the standard's penalty chooses. Its own bars are those of the modules its version does
// not share with every other code of that version, or of its version, level and mask
// (qrPatternBars).
std::optional<Symbol> encodeQr(const BarcodeSettings& settings, const QString& text,
                               std::vector<SymbolBar>& out, QString* why) {
    thread_local QByteArray utf8;
    utf8 = text.toUtf8();
    bool ascii = true;
    for (const char c : utf8) ascii &= static_cast<unsigned char>(c) < 0x80;
    QrOptions options;
    options.level = settings.errorCorrection > 0 ? settings.errorCorrection - 1 : -1;
    thread_local QrCode code;
    // A text beyond ASCII goes as UTF-8 and says so (ECI 26), so a reader shows the same characters.
    if (!encodeQrCode(std::string_view(utf8.constData(), size_t(utf8.size())), !ascii, options, code)) {
        *why = QStringLiteral("内容太长,%1 装不下(%2 个字符)")
                   .arg(symbologyTitle(Symbology::QrCode))
                   .arg(text.size());
        return std::nullopt;
    }
    const int quiet = settings.quietZone >= 0 ? settings.quietZone : 4;
    const QrSharedModules shared = qrSharedModules(code.version);
    std::array<std::uint64_t, QrCode::kWords> own;
    Symbol symbol;
    symbol.width = symbol.height = code.size + 2 * quiet;
    symbol.first = std::uint32_t(out.size());
    symbol.pattern = std::uint8_t(code.version);
    symbol.format = std::uint8_t(1 + code.level * 8 + code.mask);
    symbol.at = std::uint8_t(quiet);
    if (code.words == 1) {
        std::array<std::uint64_t, 64> rows;
        for (int r = 0; r < code.size; ++r)
            rows[size_t(r)] = code.rows[size_t(r)] & ~(shared.shared[r] | shared.format[r]);
        appendBarsOfWords(rows.data(), code.size, quiet, out);
    } else {
        appendBars(
            code.size, 1, quiet, quiet,
            [&](int r) {
                for (int i = 0; i < code.words; ++i)
                    own[size_t(i)] =
                        code.row(r)[i] & ~(shared.shared[r * code.words + i] | shared.format[r * code.words + i]);
                return BitRow{own.data(), QrCode::kMargin, code.size};
            },
            out);
    }
    symbol.count = std::uint32_t(out.size() - symbol.first);
    return symbol;
}

}  // namespace

const QStringList& symbologyNames() {
    static const QStringList names{"qrcode", "datamatrix", "pdf417", "code128", "code39", "ean13"};
    return names;
}

QString symbologyTitle(Symbology s) {
    static const QStringList titles{"QR 码", "Data Matrix", "PDF417", "Code 128", "Code 39", "EAN-13"};
    return titles.value(int(s));
}

std::span<const SymbolBar> qrPatternBars(int version, int format) {
    if (version < 1 || version > 40 || format < 0 || format > 32) return {};
    static std::once_flag made[41][33];
    static std::vector<SymbolBar> bars[41][33];
    std::call_once(made[version][format], [version, format] {
        const QrSharedModules shared = qrSharedModules(version);
        std::array<std::uint64_t, 177 * QrCode::kWords> rows{};
        if (format > 0) qrFormatModules(version, (format - 1) / 8, (format - 1) % 8, rows.data());
        const std::uint64_t* modules = format > 0 ? rows.data() : shared.dark;
        appendBars(shared.size, 1, 0, 0,
                   [&](int r) { return BitRow{modules + r * shared.words, QrCode::kMargin, shared.size}; },
                   bars[version][format]);
    });
    return bars[version][format];
}

bool squareModules(Symbology s) {
    return s == Symbology::QrCode || s == Symbology::DataMatrix;
}

std::optional<Symbol> encodeBarcode(const BarcodeSettings& settings, const QString& text,
                                    std::vector<SymbolBar>& out, QString* why) {
    if (text.isEmpty()) return Symbol{};
    const QString refused = refusedCharacters(settings.symbology, text);
    if (!refused.isEmpty()) {
        *why = refused;
        return std::nullopt;
    }
    if (settings.symbology == Symbology::QrCode) return encodeQr(settings, text, out, why);
    // One encoder per thread, cleared between codes: a symbol holds 30 kB of module rows.
    thread_local std::unique_ptr<zint_symbol, SymbolDeleter> encoder(ZBarcode_Create());
    zint_symbol* s = encoder.get();
    if (!s) {
        *why = QStringLiteral("条码编码器没有内存");
        return std::nullopt;
    }
    ZBarcode_Clear(s);
    const Symbology kind = settings.symbology;
    s->symbology = zintSymbology(kind);
    s->input_mode = UNICODE_MODE;
    bool ascii = true;
    for (const QChar c : text) ascii &= c.unicode() < 0x80;
    // A text beyond ASCII goes as UTF-8 and says so (ECI 26), so a reader shows the same characters.
    s->eci = ascii ? 0 : 26;
    s->option_1 = -1;
    s->option_2 = 0;
    s->option_3 = 0;
    const QByteArray utf8 = text.toUtf8();
    const int rc = ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
    if (rc >= ZINT_ERROR) {
        switch (rc) {
            case ZINT_ERROR_TOO_LONG:
                *why = QStringLiteral("内容太长,%1 装不下(%2 个字符)").arg(symbologyTitle(kind)).arg(text.size());
                break;
            case ZINT_ERROR_INVALID_DATA:
                *why = QStringLiteral("%1 不能表示这些字符(%2)").arg(symbologyTitle(kind), QString::fromUtf8(s->errtxt));
                break;
            default:
                *why = QStringLiteral("%1 编码失败(%2)").arg(symbologyTitle(kind), QString::fromUtf8(s->errtxt));
        }
        return std::nullopt;
    }
    // The quiet zone each side, in modules: the symbology's own unless the layout says.
    int left = 0, right = 0, vertical = 0;
    switch (kind) {
        case Symbology::QrCode:  // our own encoder's
            break;
        case Symbology::DataMatrix:
            left = right = vertical = 1;
            break;
        case Symbology::Pdf417:
            left = right = vertical = 2;
            break;
        case Symbology::Code128:
        case Symbology::Code39:
            left = right = 10;
            break;
        case Symbology::Ean13:
            left = 11;
            right = 7;
            break;
    }
    const bool oneDimensional =
        kind == Symbology::Code128 || kind == Symbology::Code39 || kind == Symbology::Ean13;
    if (settings.quietZone >= 0) left = right = vertical = settings.quietZone;
    if (oneDimensional) vertical = 0;
    // The modules zint laid out, a bit each (encoded_data, a row's module x at bit x % 8 of byte
    // x / 8); a 1-D code's bars are one row high and stretch to the box, PDF417's rows are 3 high.
    const int rowHeight = kind == Symbology::Pdf417 ? 3 : 1;
    const int rows = oneDimensional ? 1 : s->rows;
    Symbol symbol;
    symbol.width = left + s->width + right;
    symbol.height = 2 * vertical + rows * rowHeight;
    const size_t first = out.size();
    ZintRow modules(s->encoded_data[0], 0);
    appendBars(
        rows, rowHeight, left, vertical,
        [&](int r) {
            modules = ZintRow(s->encoded_data[r], s->width);
            return BitRow{modules.words.data(), 0, s->width};
        },
        out);
    symbol.first = std::uint32_t(first);
    symbol.count = std::uint32_t(out.size() - first);
    return symbol;
}

}  // namespace ostrivan::engine
