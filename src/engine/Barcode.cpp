#include "engine/Barcode.h"

#include <zint.h>

#include <cmath>
#include <memory>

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

}  // namespace

const QStringList& symbologyNames() {
    static const QStringList names{"qrcode", "datamatrix", "pdf417", "code128", "code39", "ean13"};
    return names;
}

QString symbologyTitle(Symbology s) {
    static const QStringList titles{"QR 码", "Data Matrix", "PDF417", "Code 128", "Code 39", "EAN-13"};
    return titles.value(int(s));
}

bool squareModules(Symbology s) {
    return s == Symbology::QrCode || s == Symbology::DataMatrix;
}

std::optional<Symbol> encodeBarcode(const BarcodeSettings& settings, const QString& text, QString* why) {
    if (text.isEmpty()) return Symbol{};
    const QString refused = refusedCharacters(settings.symbology, text);
    if (!refused.isEmpty()) {
        *why = refused;
        return std::nullopt;
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> s(ZBarcode_Create());
    if (!s) {
        *why = QStringLiteral("条码编码器没有内存");
        return std::nullopt;
    }
    s->symbology = zintSymbology(settings.symbology);
    s->input_mode = UNICODE_MODE;
    s->show_hrt = 0;
    s->height = 10;  // a 1-D code's bars: stretched to the box anyway
    bool ascii = true;
    for (const QChar c : text) ascii &= c.unicode() < 0x80;
    // A text beyond ASCII goes as UTF-8 and says so (ECI 26), so a reader shows the same characters.
    if (!ascii) s->eci = 26;
    if (settings.symbology == Symbology::QrCode && settings.errorCorrection > 0)
        s->option_1 = settings.errorCorrection;
    if (settings.quietZone < 0) {
        s->output_options = BARCODE_QUIET_ZONES;
    } else {
        s->output_options = BARCODE_NO_QUIET_ZONES;
        s->whitespace_width = settings.quietZone;
        if (settings.symbology != Symbology::Code128 && settings.symbology != Symbology::Code39 &&
            settings.symbology != Symbology::Ean13)
            s->whitespace_height = settings.quietZone;
    }
    const QByteArray utf8 = text.toUtf8();
    int rc = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
    if (rc < ZINT_ERROR) rc = ZBarcode_Buffer_Vector(s.get(), 0);
    if (rc >= ZINT_ERROR || !s->vector) {
        switch (rc) {
            case ZINT_ERROR_TOO_LONG:
                *why = QStringLiteral("内容太长,%1 装不下(%2 个字符)").arg(symbologyTitle(settings.symbology)).arg(text.size());
                break;
            case ZINT_ERROR_INVALID_DATA:
                *why = QStringLiteral("%1 不能表示这些字符(%2)")
                           .arg(symbologyTitle(settings.symbology), QString::fromUtf8(s->errtxt));
                break;
            default:
                *why = QStringLiteral("%1 编码失败(%2)")
                           .arg(symbologyTitle(settings.symbology), QString::fromUtf8(s->errtxt));
        }
        return std::nullopt;
    }
    // The vector output has two units to a module.
    auto modules = [](float v) { return std::uint16_t(std::lround(double(v) / 2)); };
    Symbol symbol;
    symbol.width = modules(s->vector->width);
    symbol.height = modules(s->vector->height);
    for (const zint_vector_rect* r = s->vector->rectangles; r; r = r->next)
        if (r->colour != 8)  // the foreground (8 is white)
            symbol.bars.push_back({modules(r->x), modules(r->y), modules(r->width), modules(r->height)});
    return symbol;
}

}  // namespace ostrivan::engine
