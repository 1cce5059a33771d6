// SPDX-License-Identifier: Apache-2.0
// Printed codes: what the layout says of a TQRBarcode, and what real readers decode from our PDF
// and from the painter's page at 300 dpi (zbarimg for QR and the 1-D codes, dmtxread for Data
// Matrix, ZXingReader for PDF417).
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <zint.h>

#include <functional>
#include <set>
#include <memory>

#include "EngineTestSupport.h"
#include "app/Error.h"
#include "engine/Barcode.h"
#include "data/MemoryDataSet.h"
#include "engine/Generation.h"
#include "engine/GenerationError.h"
#include "engine/LayoutFile.h"
#include "engine/QrCode.h"
#include "engine/Report.h"
#include "render/Painter.h"
#include "render/PdfWriter.h"

using namespace ostrivan;
using data::FieldKind;

namespace {

// A version-2 layout of one detail band (height 1250) over master M: id, code, note.
QByteArray layout(const QString& controls, int length = 1300) {
    // The length goes in before the controls, because arg fills the lowest-numbered place still
    // left: with the controls first, a percent sign and digit inside their text would be taken for
    // a place. At the default length the margins leave 1280 for bands of 1250, so each row of M
    // starts a page of its own; the print fault tests count on that.
    return QStringLiteral(R"({"format": "ostrivan-report-layout", "version": 2,
        "report": {"name": "R", "dataSet": "M", "paper": {"width": 1000, "length": %1},
                   "margins": {"top": 10, "bottom": 10, "left": 20, "right": 20}},
        "bands": [{"name": "D", "kind": "detail", "height": 1250, "controls": [%2]}]})")
        .arg(length)
        .arg(controls)
        .toUtf8();
}

// The data set and the report that reads it, kept together for one test. The report is given the
// address of master, so master is declared first and therefore destroyed last. Tests that need
// another page size or more bands read their own layout into report and use just master from here.
struct Printed {
    data::MemoryDataSet master{{{QStringLiteral("id"), FieldKind::Integer},
                                {QStringLiteral("code"), FieldKind::Text},
                                {QStringLiteral("note"), FieldKind::Text}},
                               {}};
    std::unique_ptr<engine::Report> report;
    // Rows must be in master before this call, since the whole Document is made here. A second
    // call would replace the report of the first. A GenerationError passes through to the caller,
    // which the fault tests rely on.
    engine::Document generate(const QString& controls) {
        report = engine::readLayout(layout(controls), QStringLiteral("codes.layout"));
        report->setDataSet(QStringLiteral("M"), &master);
        test::MetricsDevice device;
        return engine::generate(*report, device.device());
    }
};

// A control's box in tenths of a millimetre from the paper's corner (left margin 20, top 10).
struct Box {
    int x, y, w, h;
};

// The options cut each tool's output down to the decoded value: without --raw zbarimg puts the
// symbology's name before it, and -N1 lets dmtxread stop at the first code it finds. Trimming
// drops the line end the tools may add, but also spaces at the ends of a value, so the cases have
// none there.
QString decoded(const QString& reader, const QString& png) {
    if (reader == u"dmtxread") return test::toolOutput(reader, {QStringLiteral("-N1"), png}).trimmed();
    if (reader == u"ZXingReader") return test::toolOutput(reader, {QStringLiteral("-bytes"), png}).trimmed();
    return test::toolOutput(reader, {QStringLiteral("--raw"), QStringLiteral("-q"), png}).trimmed();
}

// One entry serves both ends of the test: controlsOf makes the control from symbology, text and
// box, and expectDecoded cuts the same box from the page and compares with value. The value can
// differ from the filled-in text: the EAN-13 text becomes 690123100100 and the reader gives a
// thirteenth digit, the check digit 9 (9 + 3 x 14 = 51, and 9 more make 60).
struct CodeCase {
    const char* symbology;
    const char* text;
    Box box;
    const char* reader;
    const char* value;  // what the reader gives
};

// One row: 1001, "ABC-42", "派工单 1001 二号厂房".
const CodeCase kCodes[] = {
    {"qrcode", "{note}", {30, 20, 300, 300}, "zbarimg", "派工单 1001 二号厂房"},
    {"datamatrix", "WO{id}/{code}", {400, 20, 300, 300}, "dmtxread", "WO1001/ABC-42"},
    {"pdf417", "维修 {id} {code}", {30, 370, 900, 250}, "ZXingReader", "维修 1001 ABC-42"},
    {"code128", "WO-{id}-{code}", {30, 660, 900, 150}, "zbarimg", "WO-1001-ABC-42"},
    {"code39", "{code}", {30, 850, 900, 150}, "zbarimg", "ABC-42"},
    {"ean13", "690123{id}00", {30, 1040, 700, 200}, "zbarimg", "6901231001009"},
};

QString controlsOf(const CodeCase* cases, size_t n) {
    QStringList list;
    for (size_t i = 0; i < n; ++i) {
        const CodeCase& c = cases[i];
        // Symbology and text are put into the JSON as they are, without escaping, so a case must
        // not hold a quote, a backslash or a percent sign followed by a digit.
        list << QStringLiteral(R"({"name": "C%1", "kind": "TQRBarcode", "symbology": "%2", "text": "%3",
                                   "x": %4, "y": %5, "w": %6, "h": %7})")
                    .arg(i)
                    .arg(QString::fromUtf8(c.symbology), QString::fromUtf8(c.text))
                    .arg(c.box.x - 20)
                    .arg(c.box.y - 10)
                    .arg(c.box.w)
                    .arg(c.box.h);
    }
    return list.join(u',');
}

// Each code cut out of a 300-dpi page and read by its reader.
void expectDecoded(const QImage& page, const QString& dir, const QString& route) {
    // A failed ASSERT leaves just this helper, not the test that called it, so a page missing on
    // one route still lets the other route be checked.
    ASSERT_FALSE(page.isNull());
    // 300 dots to the inch and 254 tenths of a millimetre to the inch make about 1.18 pixels for
    // one layout unit.
    const double px = 300 / 254.0;
    for (const CodeCase& c : kCodes) {
        // Twenty pixels more on each side give the reader some white paper around the code. The
        // boxes in kCodes stand at least 40 units apart, about 47 pixels, so a cut does not reach
        // into its neighbour; a new case must keep such a gap. The QR code's box gives a cut at
        // 15, 3 of 394 by 394 pixels.
        const QRect cut(int(c.box.x * px) - 20, int(c.box.y * px) - 20, int(c.box.w * px) + 40, int(c.box.h * px) + 40);
        // The route is part of the file name, so the cuts from the PDF and from the painted page
        // lie side by side in the same directory.
        const QString png = QStringLiteral("%1/%2-%3.png").arg(dir, route, QString::fromUtf8(c.symbology));
        ASSERT_TRUE(page.copy(cut).save(png));
        EXPECT_EQ(decoded(QString::fromUtf8(c.reader), png).toStdString(), c.value)
            << route.toStdString() << " " << c.symbology;
    }
}

// Both routes start from the same Document, so a code that reads on one and not on the other
// points to that route's drawing rather than to the encoding.
TEST(Barcode, EverySymbologyDecodesFromOurPdfAndFromThePaintedPage) {
    QTemporaryDir dir;
    Printed p;
    p.master.appendRow({1001, QStringLiteral("ABC-42"), QStringLiteral("派工单 1001 二号厂房")});
    const engine::Document doc = p.generate(controlsOf(kCodes, std::size(kCodes)));
    // The readers look at the first page alone, so a layout change that pushed the band to a
    // second page has to stop the test here.
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(doc.pages[0].symbols.size(), std::size(kCodes));

    // The PDF, as printed to a file or handed to CUPS: rendered by poppler at 300 dpi.
    const QString pdf = dir.filePath(QStringLiteral("codes.pdf"));
    {
        // The inner block closes the file, and so writes out what QFile still buffers, before the
        // tools open it by name.
        QFile out(pdf);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        render::writePdf(doc, out, QStringLiteral("codes"));
    }
    test::checkPdfStructure(pdf);
    // With -singlefile pdftoppm writes pdf.png without a page number, which is the name loaded
    // below.
    test::toolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                                  QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("pdf"))});
    expectDecoded(QImage(dir.filePath(QStringLiteral("pdf.png"))), dir.path(), QStringLiteral("pdf"));

    // The previews' painter on a 300-dpi page.
    QImage painted(int(1000 * 300 / 254.0), int(1300 * 300 / 254.0), QImage::Format_RGB32);
    // The image is 1181 by 1535 pixels, the paper at 300 dpi. The resolution has to be set as
    // well, in dots per metre (11811), because a new QImage otherwise carries a default one, which
    // the painter's device would then report.
    painted.setDotsPerMeterX(int(300 / 0.0254));
    painted.setDotsPerMeterY(int(300 / 0.0254));
    // A new QImage holds undefined pixels; without the fill the quiet zones could be anything.
    painted.fill(Qt::white);
    {
        // The painter ends with this block, before the image is copied from.
        QPainter painter(&painted);
        render::PagePainter(doc).paint(1, painter);
    }
    expectDecoded(painted, dir.path(), QStringLiteral("painted"));
}

// QR codes of many lengths and characters (versions 1 to 6, each with the mask its penalty
// chose) all read.
TEST(Barcode, QrCodesOfManyValuesAllRead) {
    QTemporaryDir dir;
    Printed p;
    QStringList values;
    for (int i = 0; i < 36; ++i) {
        // Three kinds of text in turn: digits alone, ASCII mixed with Chinese, and an address
        // whose tail grows with i. For i = 2 the tail is 6 letters long, for i = 35 it is 105,
        // which is what drives the codes to larger versions in the same 310-unit box.
        const QString value = i % 3 == 0   ? QString::number(202400000 + i * 7919)
                              : i % 3 == 1 ? QStringLiteral("WO-%1 维修派工单 二号厂房").arg(i)
                                           : QStringLiteral("https://plant.example/wo/%1?").arg(i) + QString(i * 3, u'x');
        values << value;
        p.master.appendRow({i, QString(), value});
    }
    // Bands of 330 on a page of 1000 without margins stand three to a page, so the 36 rows fill 12
    // pages.
    p.report = engine::readLayout(QStringLiteral(R"({"format": "ostrivan-report-layout", "version": 2,
        "report": {"name": "R", "dataSet": "M", "paper": {"width": 1000, "length": 1000},
                   "margins": {"top": 0, "bottom": 0, "left": 0, "right": 0}},
        "bands": [{"name": "D", "kind": "detail", "height": 330, "controls": [
          {"name": "C", "kind": "TQRBarcode", "symbology": "qrcode", "text": "{note}", "x": 340, "y": 10, "w": 310, "h": 310}]}]})")
                                      .toUtf8(),
                                  QStringLiteral("many.layout"));
    p.report->setDataSet(QStringLiteral("M"), &p.master);
    test::MetricsDevice device;
    const engine::Document doc = engine::generate(*p.report, device.device());
    const QString pdf = dir.filePath(QStringLiteral("many.pdf"));
    {
        QFile out(pdf);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        render::writePdf(doc, out, QStringLiteral("many"));
    }
    test::toolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf,
                                                  dir.filePath(QStringLiteral("page"))});
    QStringList pages;
    // pdftoppm pads page numbers to the width of the last one. With 12 pages the files are
    // page-01.png to page-12.png, hence the two digits; a document of fewer than 10 or more than
    // 99 pages would need another width here.
    for (int i = 1; i <= doc.pageCount(); ++i) pages << dir.filePath(QStringLiteral("page-%1.png").arg(i, 2, 10, QLatin1Char('0')));
    QStringList read = test::toolOutput(QStringLiteral("zbarimg"), QStringList{QStringLiteral("--raw"), QStringLiteral("-q")} + pages)
                           .split(u'\n', Qt::SkipEmptyParts);
    // With three codes on a page the reader's order need not be the rows' order, so both lists are
    // sorted. Sorting keeps duplicates, so a code missed, misread or reported twice still makes
    // the lists differ.
    read.sort();
    values.sort();
    EXPECT_EQ(read, values);
}

// A page header's codes on every page: the labels before them drawn once in the form pages share,
// the page number's code each page's own, after it the order's; every page reads its own. The file holds one form of version 1's
// shared patterns, however many codes place it.
TEST(Barcode, HeaderCodesOnEveryPageReadTheirOwnValue) {
    QTemporaryDir dir;
    Printed p;
    for (int i = 0; i < 60; ++i) p.master.appendRow({i, QString(), QString()});
    // The header takes 330 of the 1000 units and leaves room for 13 detail bands of 50, so 60 rows
    // make 5 pages. The two codes stand 40 units apart. The labels come before both in the band,
    // so what the pages have in common starts with them, and the page number's code ends it.
    p.report = engine::readLayout(QStringLiteral(R"({"format": "ostrivan-report-layout", "version": 2,
        "report": {"name": "R", "dataSet": "M", "paper": {"width": 1000, "length": 1000},
                   "margins": {"top": 0, "bottom": 0, "left": 0, "right": 0}},
        "bands": [{"name": "H", "kind": "pageHeader", "height": 330, "controls": [
                    {"name": "T", "kind": "TQRLabel", "caption": "维修派工单", "x": 0, "y": 0, "w": 150, "h": 50},
                    {"name": "A", "kind": "TQRLabel", "caption": "二号厂房", "x": 0, "y": 60, "w": 150, "h": 50},
                    {"name": "B", "kind": "TQRLabel", "caption": "张建国", "x": 0, "y": 120, "w": 150, "h": 50},
                    {"name": "C", "kind": "TQRLabel", "caption": "CK6140", "x": 0, "y": 180, "w": 150, "h": 50},
                    {"name": "E", "kind": "TQRLabel", "caption": "数控车床", "x": 160, "y": 0, "w": 150, "h": 50},
                    {"name": "F", "kind": "TQRLabel", "caption": "动力站", "x": 160, "y": 60, "w": 150, "h": 50},
                    {"name": "G", "kind": "TQRLabel", "caption": "李卫东", "x": 160, "y": 120, "w": 150, "h": 50},
                    {"name": "K", "kind": "TQRLabel", "caption": "锅炉房", "x": 160, "y": 180, "w": 150, "h": 50},
                    {"name": "Page", "kind": "TQRBarcode", "symbology": "qrcode", "text": "P{@PageNumber}", "x": 660, "y": 10, "w": 300, "h": 300},
                    {"name": "Order", "kind": "TQRBarcode", "symbology": "qrcode", "text": "WO-1001", "x": 320, "y": 10, "w": 300, "h": 300}]},
                  {"name": "D", "kind": "detail", "height": 50, "controls": [
                    {"name": "Id", "kind": "TQRDBText", "field": "id", "x": 0, "y": 0, "w": 300, "h": 40}]}]})")
                                      .toUtf8(),
                                  QStringLiteral("header.layout"));
    p.report->setDataSet(QStringLiteral("M"), &p.master);
    test::MetricsDevice device;
    const engine::Document doc = engine::generate(*p.report, device.device());
    // Several pages are needed for the sharing to show at all: on one page a form drawn once
    // proves nothing.
    ASSERT_GE(doc.pageCount(), 4);
    const QByteArray pdf = render::pdfOf(doc, QStringLiteral("header"));
    // A format stands for a QR code's error correction level and mask together. The page numbers'
    // codes may end up with different masks, so the test gathers the formats that occur instead of
    // expecting a fixed number.
    std::set<int> formats;
    for (const engine::Page& page : doc.pages)
        for (const engine::Symbol& symbol : page.symbols) formats.insert(symbol.format);
    // A version 1 code is 21 modules wide, hence the box. One form holds the patterns of the
    // version and one more each format in use: with three different formats among the codes, four
    // forms. A value long enough for version 2 would have a box of 25 and upset this count.
    EXPECT_EQ(pdf.count("/Subtype /Form /BBox [0 0 21 21]"), qsizetype(1 + formats.size()));
    EXPECT_TRUE(pdf.contains("/Fm0 "));  // the header's labels, drawn once
    const QString file = dir.filePath(QStringLiteral("header.pdf"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The very bytes searched above are written out, so the readers judge the same PDF.
        out.write(pdf);
    }
    test::toolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), file,
                                                  dir.filePath(QStringLiteral("page"))});
    for (int i = 1; i <= doc.pageCount(); ++i) {
        SCOPED_TRACE(i);
        // Fewer than ten pages, so pdftoppm adds no leading zero here, unlike in the test with 12
        // pages.
        const QString png = dir.filePath(QStringLiteral("page-%1.png").arg(i));
        // Pages are read one at a time; reading them together would not notice two pages that had
        // swapped their codes.
        QStringList read = test::toolOutput(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png})
                               .split(u'\n', Qt::SkipEmptyParts);
        // Sorted, P comes before WO, which is the order the expected list is written in.
        read.sort();
        EXPECT_EQ(read, (QStringList{QStringLiteral("P%1").arg(i), QStringLiteral("WO-1001")}));
    }
}

// The bars are the modules the encoder laid out (ours for QR codes, zint's for the others), each
// dark module covered once and no light one: codes wider than 64 modules, PDF417's three-module
// rows, the quiet zones, several codes in one array.
TEST(Barcode, BarsCoverExactlyTheEncodersDarkModules) {
    // ecc is the setting as the engine takes it: 0 leaves the level to the encoder, and the
    // numbers from 1 up are one more than the level the QR encoder counts from 0. zintKind is used
    // for the codes compared with zint; the QR codes are compared with our own encoder.
    struct Case {
        engine::Symbology kind;
        int zintKind, ecc, quiet;  // quiet: modules around the code, left and top
        bool oneDimensional;
        QString text;
    };
    // 220 characters: long enough that the QR code at the highest level here comes out wider than
    // 64 modules, which is asserted below.
    const QString longText = QStringLiteral("https://plant.example/wo/202400017?site=") + QString(180, u'k');
    const std::vector<Case> cases{
        {engine::Symbology::QrCode, BARCODE_QRCODE, 0, 4, false, QStringLiteral("202400000")},
        {engine::Symbology::QrCode, BARCODE_QRCODE, 4, 4, false, longText},
        {engine::Symbology::QrCode, BARCODE_QRCODE, 2, 4, false, QStringLiteral("WO-7 维修派工单 二号厂房")},
        {engine::Symbology::DataMatrix, BARCODE_DATAMATRIX, 0, 1, false, longText},
        {engine::Symbology::Pdf417, BARCODE_PDF417, 0, 2, false, longText},
        {engine::Symbology::Code128, BARCODE_CODE128, 0, 10, true, QStringLiteral("WO-202400017-ABCDEFGHIJKLMNOPQRSTUVWXYZ")},
        {engine::Symbology::Code39, BARCODE_CODE39, 0, 10, true, QStringLiteral("WO-202400017 A/B")},
        {engine::Symbology::Ean13, BARCODE_EANX, 0, 11, true, QStringLiteral("692000000001")},
    };
    std::vector<engine::SymbolBar> bars{{1, 2, 3, 4}};  // bars of an earlier code stay as they are
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString why;
        engine::BarcodeSettings settings;
        settings.symbology = c.kind;
        settings.errorCorrection = c.ecc;
        const size_t before = bars.size();
        // encodeBarcode appends to the caller's array and returns a Symbol that refers to its part
        // by first and count. Since the array is carried through all the cases, each later code
        // starts at an index other than 0, and a bar written or counted from the wrong start
        // shows.
        const std::optional<engine::Symbol> symbol = engine::encodeBarcode(settings, c.text, bars, &why);
        ASSERT_TRUE(symbol) << why.toStdString();
        ASSERT_EQ(symbol->first, before);
        ASSERT_EQ(symbol->first + symbol->count, bars.size());
        // The bar put in before the first case must keep its width of 3 through each encoding.
        EXPECT_EQ(bars[0].w, 3);

        // The zint symbol is freed at the end of each round, also when an ASSERT returns early.
        // Like qr, it is declared before module, whose lambdas refer to it, and so outlives it.
        std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> z(ZBarcode_Create(), ZBarcode_Delete);
        // Text beyond ASCII needs a mark of its encoding in the code. The reference has to make
        // the same choice as encodeBarcode, or the two module patterns would differ although both
        // are readable.
        bool ascii = true;
        for (const QChar ch : c.text) ascii &= ch.unicode() < 0x80;
        const QByteArray utf8 = c.text.toUtf8();
        engine::QrCode qr;
        std::function<bool(int, int)> module;
        int width = 0, height = 0;
        if (c.kind == engine::Symbology::QrCode) {
            engine::QrOptions options;
            // Setting 0 becomes level -1, no level asked for; setting 4 becomes level 3.
            options.level = c.ecc - 1;
            ASSERT_TRUE(engine::encodeQrCode(std::string_view(utf8.constData(), size_t(utf8.size())), !ascii,
                                             options, qr));
            width = height = qr.size;
            module = [&](int x, int y) { return qr.dark(x, y); };
        } else {
            z->symbology = c.zintKind;
            z->input_mode = UNICODE_MODE;
            z->eci = ascii ? 0 : 26;
            // zint returns its warnings as numbers below ZINT_ERROR and still fills in the symbol,
            // so a warning is accepted here.
            ASSERT_LT(ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char*>(utf8.constData()),
                                      int(utf8.size())),
                      ZINT_ERROR);
            width = z->width;
            height = z->rows;
            // zint packs eight modules into a byte, the leftmost in the lowest bit: column 10 is
            // bit 2 of byte 1.
            module = [&](int x, int y) { return ((z->encoded_data[y][x >> 3] >> (x & 7)) & 1) != 0; };
        }
        // The reference gives one line for each PDF417 row, while the Symbol makes that row three
        // modules high; the rows are scaled here so that both can be compared module by module.
        const int rowHeight = c.kind == engine::Symbology::Pdf417 ? 3 : 1;
        const int rows = c.oneDimensional ? 1 : height;
        const int top = c.oneDimensional ? 0 : c.quiet;
        // The table gives the quiet zone on the left, and the right one may differ, so the width
        // has just a lower limit. Top and bottom are equal, so the height is exact: a QR code of
        // 21 modules with a quiet zone of 4 is 29 high, a 1-D code is 1.
        ASSERT_GE(symbol->width, c.quiet + width);
        ASSERT_EQ(symbol->height, 2 * top + rows * rowHeight);
        if (c.kind == engine::Symbology::QrCode && c.text == longText) {
            EXPECT_GT(width, 64);  // a row read in more than one word
        }

        // Its own bars and, for a QR code, those its version and its format share, at its quiet zone.
        std::vector<engine::SymbolBar> all(bars.begin() + std::ptrdiff_t(symbol->first), bars.end());
        EXPECT_EQ(symbol->pattern, c.kind == engine::Symbology::QrCode ? qr.version : 0);
        // Format 0 asks for the bars that belong to the version alone, the symbol's own format for
        // those that come with its level and mask. Both are laid out from the code's corner, so
        // they are moved by at, past the quiet zone.
        for (const int format : {0, int(symbol->format)})
            for (engine::SymbolBar bar : engine::qrPatternBars(symbol->pattern, format)) {
                bar.x = std::uint16_t(bar.x + symbol->at);
                bar.y = std::uint16_t(bar.y + symbol->at);
                all.push_back(bar);
            }
        if (c.kind == engine::Symbology::QrCode) {
            // Level and mask in one number, kept above 0 because 0 already means the version's
            // patterns: level 3 with mask 5 gives 1 + 24 + 5 = 30.
            EXPECT_EQ(symbol->format, 1 + qr.level * 8 + qr.mask);
        }
        // A count for each module instead of a flag, so that two bars over the same module show up
        // as 2.
        std::vector<int> covered(size_t(symbol->width) * size_t(symbol->height), 0);
        for (const engine::SymbolBar& bar : all) {
            ASSERT_GT(bar.w, 0);
            ASSERT_GT(bar.h, 0);
            // These limits have to hold before the loops below, which write into covered without
            // checking the index.
            ASSERT_LE(bar.x + bar.w, symbol->width);
            ASSERT_LE(bar.y + bar.h, symbol->height);
            for (int y = bar.y; y < bar.y + bar.h; ++y)
                for (int x = bar.x; x < bar.x + bar.w; ++x) ++covered[size_t(y) * size_t(symbol->width) + size_t(x)];
        }
        int wrong = 0;
        for (int y = 0; y < symbol->height; ++y)
            for (int x = 0; x < symbol->width; ++x) {
                // Division rounds towards zero: one line above a PDF417 code, y - top is -1 and my
                // becomes 0, as if it were the first row. That is why the next line tests y
                // against top itself. Its tests also come before the call of module, which must
                // not be asked for a place outside the code.
                const int mx = x - c.quiet, my = (y - top) / rowHeight;
                const bool dark = y >= top && my < rows && mx >= 0 && mx < width && module(mx, my);
                // A dark module must be covered exactly once and a light one, quiet zone included,
                // not at all; anything else counts as wrong.
                wrong += covered[size_t(y) * size_t(symbol->width) + size_t(x)] != (dark ? 1 : 0);
            }
        EXPECT_EQ(wrong, 0);
        // Merged: fewer bars than the rows' runs of dark modules.
        unsigned runs = 0;
        // A run starts at a dark module with a light one or the edge to its left: dark, dark,
        // light, dark makes two. A 1-D code needs one bar for each run. In a matrix, bars that
        // also join equal runs of neighbouring rows must bring the number below that, shared
        // patterns included.
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x) runs += module(x, y) && (x == 0 || !module(x - 1, y));
        if (c.oneDimensional) {
            EXPECT_EQ(symbol->count, runs);
        } else {
            EXPECT_LT(all.size(), runs);
        }
    }
}

// The boxes are chosen for round numbers: 290 units over 29 modules and 210 over 21 both make
// modules of 10 units.
TEST(Barcode, MatrixCodesKeepSquareModulesAndQuietZone) {
    Printed p;
    p.master.appendRow({7, QStringLiteral("A"), QString()});
    // A wide box: the QR code is centred at its height; with "quietZone": 0 it fills the height.
    const engine::Document doc = p.generate(QStringLiteral(
        R"({"name": "Under", "kind": "TQRLabel", "caption": "底下的字", "x": 0, "y": 100, "w": 800, "h": 50},
           {"name": "Q", "kind": "TQRBarcode", "symbology": "qrcode", "text": "{id}", "order": 1, "x": 0, "y": 0, "w": 800, "h": 290},
           {"name": "Z", "kind": "TQRBarcode", "symbology": "qrcode", "text": "{id}", "quietZone": 0, "errorCorrection": "H",
            "x": 0, "y": 300, "w": 800, "h": 210},
           {"name": "B", "kind": "TQRBarcode", "symbology": "code128", "text": "{id}", "x": 0, "y": 600, "w": 800, "h": 100})"));
    const auto q = test::itemsOf(doc.pages[0], QStringLiteral("Q"), engine::ItemKind::Symbol);
    const auto z = test::itemsOf(doc.pages[0], QStringLiteral("Z"), engine::ItemKind::Symbol);
    const auto b = test::itemsOf(doc.pages[0], QStringLiteral("B"), engine::ItemKind::Symbol);
    ASSERT_EQ(q.size(), 1u);
    ASSERT_EQ(z.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    // An item's picture is the index of its code among the page's symbols; the item holds the
    // place on paper, the symbol the modules.
    const engine::Symbol& qs = doc.pages[0].symbols[size_t(q[0]->picture)];
    const engine::Symbol& zs = doc.pages[0].symbols[size_t(z[0]->picture)];
    EXPECT_EQ(qs.width, 21 + 8);  // version 1 and 4 modules of quiet zone each side
    EXPECT_EQ(zs.width, 21);
    EXPECT_EQ(qs.width, qs.height);
    EXPECT_NEAR(q[0]->w, 290, 0.01);
    // The square code is as wide as its box is high, so 510 of the 800 units are left over, half
    // on each side: with the left margin of 20 it starts at 275.
    EXPECT_NEAR(q[0]->x, 20 + (800 - 290) / 2.0, 0.01);
    EXPECT_NEAR(z[0]->h, 210, 0.01);
    // Without a quiet zone the code reaches the edges of its symbol, where a bar one module too
    // long would stick out.
    for (const engine::SymbolBar& bar : doc.pages[0].barsOf(zs)) {
        EXPECT_LE(bar.x + bar.w, zs.width);
        EXPECT_LE(bar.y + bar.h, zs.height);
    }
    EXPECT_NEAR(b[0]->w, 800, 0.01);  // a 1-D code takes the whole box
    EXPECT_NEAR(b[0]->h, 100, 0.01);
    // A code over something painted stands on a white box of its size, so its quiet zone stays light.
    const auto fills = test::itemsOf(doc.pages[0], QStringLiteral("Q"), engine::ItemKind::Fill);
    ASSERT_EQ(fills.size(), 1u);
    // Opaque white, alpha included; a transparent fill would let the label below show through.
    EXPECT_EQ(doc.fillColor(*fills[0]), 0xffffffffu);
    EXPECT_NEAR(fills[0]->w, 290, 0.01);
    // Later items are painted over earlier ones, so the label must come before the white box. The
    // code's order of 1 puts it after the label, which keeps the default order.
    EXPECT_LT(test::indexOf(doc.pages[0], QStringLiteral("Under"), engine::ItemKind::Text),
              test::indexOf(doc.pages[0], QStringLiteral("Q"), engine::ItemKind::Fill));
    // Nothing lies under this code, so it gets no white box.
    EXPECT_TRUE(test::itemsOf(doc.pages[0], QStringLiteral("Z"), engine::ItemKind::Fill).empty());
}

TEST(Barcode, RowsShowTheirOwnValueAndNothingForAnEmptyOne) {
    Printed p;
    p.master.appendRow({1, QStringLiteral("A1"), QString()});
    p.master.appendRow({2, QStringLiteral("A1"), QString()});
    // A null QVariant stands for a database NULL, and the code's text comes out empty.
    p.master.appendRow({3, QVariant(), QString()});
    p.report = engine::readLayout(QStringLiteral(R"({"format": "ostrivan-report-layout", "version": 2,
        "report": {"name": "R", "dataSet": "M", "paper": {"width": 1000, "length": 1300},
                   "margins": {"top": 0, "bottom": 0, "left": 0, "right": 0}},
        "bands": [{"name": "D", "kind": "detail", "height": 200, "controls": [
          {"name": "C", "kind": "TQRBarcode", "symbology": "code39", "text": "{code}", "x": 0, "y": 0, "w": 500, "h": 150}]}]})")
                                      .toUtf8(),
                                  QStringLiteral("rows.layout"));
    p.report->setDataSet(QStringLiteral("M"), &p.master);
    test::MetricsDevice device;
    const engine::Document doc = engine::generate(*p.report, device.device());
    const auto codes = test::itemsOf(doc.pages[0], QStringLiteral("C"), engine::ItemKind::Symbol);
    ASSERT_EQ(codes.size(), 2u);  // the NULL row prints none
    // With no margins and bands of 200 the rows start at 0 and 200, so two items at these places
    // show that equal values share a code but not a position.
    EXPECT_NEAR(codes[0]->y, 0, 0.01);
    EXPECT_NEAR(codes[1]->y, 200, 0.01);
    EXPECT_EQ(codes[0]->picture, codes[1]->picture);  // the same value is encoded once
}

// A value that comes back on a later row shows the code made for it before: one code in the
// Document for each value, each row's own.
TEST(Barcode, AValueSeenBeforeShowsItsCodeAgain) {
    Printed p;
    // Recurring values with another one in between, so remembering just the previous row's value
    // would not be enough to pass.
    const QStringList codes{QStringLiteral("TEAM-A"), QStringLiteral("TEAM-B"), QStringLiteral("TEAM-A"),
                            QStringLiteral("TEAM-C"), QStringLiteral("TEAM-B")};
    for (int i = 0; i < codes.size(); ++i) p.master.appendRow({i, codes[i], QString()});
    p.report = engine::readLayout(QStringLiteral(R"({"format": "ostrivan-report-layout", "version": 2,
        "report": {"name": "R", "dataSet": "M", "paper": {"width": 1000, "length": 1300},
                   "margins": {"top": 0, "bottom": 0, "left": 0, "right": 0}},
        "bands": [{"name": "D", "kind": "detail", "height": 200, "controls": [
          {"name": "C", "kind": "TQRBarcode", "symbology": "qrcode", "text": "{code}", "x": 0, "y": 0, "w": 150, "h": 150}]}]})")
                                      .toUtf8(),
                                  QStringLiteral("recurring.layout"));
    p.report->setDataSet(QStringLiteral("M"), &p.master);
    test::MetricsDevice device;
    const engine::Document doc = engine::generate(*p.report, device.device());
    const auto items = test::itemsOf(doc.pages[0], QStringLiteral("C"), engine::ItemKind::Symbol);
    ASSERT_EQ(items.size(), 5u);
    // Five items, but a code for TEAM-A, TEAM-B and TEAM-C each.
    EXPECT_EQ(doc.pages[0].symbols.size(), 3u);
    EXPECT_EQ(items[2]->picture, items[0]->picture);
    EXPECT_EQ(items[4]->picture, items[1]->picture);
    EXPECT_NE(items[0]->picture, items[1]->picture);
    EXPECT_NE(items[3]->picture, items[0]->picture);
    EXPECT_NE(items[3]->picture, items[1]->picture);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(items[size_t(i)]->y, 200 * i, 0.01);
        std::vector<engine::SymbolBar> own;
        QString why;
        // Equal indexes alone do not show that the right code is behind them, so each row's value
        // is encoded afresh and compared bar by bar. Default settings must match what the layout's
        // control gives: a QR code with neither level nor quiet zone named.
        ASSERT_TRUE(engine::encodeBarcode({}, codes[i], own, &why));
        const auto bars = doc.pages[0].barsOf(doc.pages[0].symbols[size_t(items[size_t(i)]->picture)]);
        // The sizes are compared first because the loop indexes both lists by the length of one.
        ASSERT_EQ(bars.size(), own.size());
        for (size_t b = 0; b < own.size(); ++b)
            EXPECT_TRUE(bars[b].x == own[b].x && bars[b].y == own[b].y && bars[b].w == own[b].w && bars[b].h == own[b].h);
    }
}

// In a band whose text grows, a code below the text moves down with it, and keeps its size.
TEST(Barcode, MovesDownBelowGrowingText) {
    Printed p;
    // Thirty repeats are far more than one line of a box 500 wide can hold, so the text has to
    // grow.
    p.master.appendRow({1, QStringLiteral("A1"), QStringLiteral("很长的备注 ").repeated(30)});
    const engine::Document doc = p.generate(QStringLiteral(
        R"({"name": "Note", "kind": "TQRText", "text": "{note}", "canGrow": true, "x": 0, "y": 0, "w": 500, "h": 50},
           {"name": "C", "kind": "TQRBarcode", "symbology": "code128", "text": "{code}", "x": 0, "y": 60, "w": 500, "h": 100})"));
    const engine::Item& note = test::textOf(doc.pages[0], QStringLiteral("Note"));
    const auto code = test::itemsOf(doc.pages[0], QStringLiteral("C"), engine::ItemKind::Symbol);
    ASSERT_EQ(code.size(), 1u);
    // The text must really have grown, well past its 50 units; otherwise the position check below
    // would also hold for a band in which nothing moved.
    ASSERT_GT(note.h, 100);
    // In the layout the text ends at 50 and the code starts at 60. That gap of 10 stays: had the
    // text grown to 200, the code would start 210 below the text's top.
    EXPECT_NEAR(code[0]->y, note.y + note.h + 10, 0.01);
    EXPECT_NEAR(code[0]->h, 100, 0.01);
}

// A value the code cannot carry, at print: the generation ends naming the control and the value.
struct PrintFault {
    // The case's name becomes part of the test's name; code is the value of the second row, and
    // message is the whole text of the error.
    const char* name;
    const char* symbology;
    const char* code;
    const char* message;
};

class BarcodePrintFaults : public ::testing::TestWithParam<PrintFault> {};

TEST_P(BarcodePrintFaults, NameTheControlAndTheValue) {
    const PrintFault& c = GetParam();
    Printed p;
    // Twelve digits are a value that EAN-13, Code 39 and Code 128 can all carry, so the first row
    // prints in each case and the fault lies in the second.
    p.master.appendRow({1, QStringLiteral("123456789012"), QString()});
    p.master.appendRow({2, QString::fromUtf8(c.code), QString()});
    try {
        // The code's text comes from a field, so the value is not known until its row is printed.
        // A literal one would already be refused when the layout is read, as the BarcodeKeys cases
        // show.
        p.generate(QStringLiteral(R"({"name": "Code", "kind": "TQRBarcode", "symbology": "%1", "text": "{code}",
                                      "x": 0, "y": 0, "w": 900, "h": 200})")
                       .arg(QString::fromUtf8(c.symbology)));
        // Without this a generation that threw nothing would pass the test. FAIL records the
        // failure and returns; it does not throw into the catch below.
        FAIL() << "printed";
    } catch (const engine::GenerationError& e) {
        EXPECT_EQ(e.message().toStdString(), c.message);
        // The first row's page stands, with its code.
        ASSERT_EQ(e.document().pageCount(), 2);
        EXPECT_EQ(test::itemsOf(e.document().pages[0], QStringLiteral("Code"), engine::ItemKind::Symbol).size(), 1u);
    }
}

// For the wrong check digit: of 690123456789 the digits in odd places add up to 26, those in even
// places to 34; 26 + 3 x 34 = 128, and 2 more make 130. The digit must be 2, and the value ends in
// 0.
const PrintFault kPrintFaults[] = {
    {"LettersInEan13", "ean13", "69012345ABCD",
     "报表 R 的条码控件 Code 不能打印“69012345ABCD”:EAN-13 只能是 12 位数字(校验位自动加上)或带校验位的 13 位数字"},
    {"WrongEanCheckDigit", "ean13", "6901234567890", "报表 R 的条码控件 Code 不能打印“6901234567890”:EAN-13 的校验位应为 2"},
    {"LowerCaseInCode39", "code39", "abc", "报表 R 的条码控件 Code 不能打印“abc”:Code 39 只能有数字、大写字母、空格和 - . $ / + %(“a”不行)"},
    {"ChineseInCode128", "code128", "A工单", "报表 R 的条码控件 Code 不能打印“A工单”:Code 128 只能有 ASCII 字符(“工”不行)"},
};

// GoogleTest builds the test names from these, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Engine, BarcodePrintFaults, ::testing::ValuesIn(kPrintFaults),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(Barcode, TooLongForTheCodeIsSaid) {
    Printed p;
    // The largest QR code holds 7089 digits, and digits are what it packs most tightly, so 8000
    // fit at no version or level.
    p.master.appendRow({1, QString(8000, u'9'), QString()});
    try {
        p.generate(QStringLiteral(
            R"({"name": "Q", "kind": "TQRBarcode", "symbology": "qrcode", "text": "{code}", "x": 0, "y": 0, "w": 900, "h": 900})"));
        FAIL() << "printed";
    } catch (const engine::GenerationError& e) {
        // Start and reason are checked apart, which leaves open how much of the 8000 digits the
        // message quotes between them.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("报表 R 的条码控件 Q 不能打印“999"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("内容太长,QR 码 装不下(8000 个字符)"))) << e.what();
    }
}

// The keys of a TQRBarcode, each misuse refused with its JSON path.
struct KeyCase {
    // A case is a fragment of JSON put into an otherwise valid layout, so the one misuse in it is
    // what the reader has to report.
    const char* name;
    int version;
    const char* control;  // the control's keys after its name and box
    const char* message;  // after "报表布局 keys.layout 无效:"
};

class BarcodeKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(BarcodeKeys, MisusesAreRefusedWithTheirPath) {
    const KeyCase& c = GetParam();
    // The control's keys go in after the version, so nothing in them is mistaken for a place still
    // to be filled.
    const QByteArray json = QStringLiteral(R"({"format": "ostrivan-report-layout", "version": %1,
        "report": {"name": "R", "dataSet": "M", "paper": {"width": 1000, "length": 1000},
                   "margins": {"top": 0, "bottom": 0, "left": 0, "right": 0}},
        "bands": [{"name": "D", "kind": "detail", "height": 500, "controls": [
          {"name": "C", "x": 0, "y": 0, "w": 300, "h": 300, %2}]}]})")
                                .arg(c.version)
                                .arg(QString::fromUtf8(c.control))
                                .toUtf8();
    try {
        engine::readLayout(json, QStringLiteral("keys.layout"));
        // A misuse that is read without complaint must fail the test, since no exception would
        // then reach the check below.
        FAIL() << "accepted";
    } catch (const Error& e) {
        // The whole message is compared, so a change to its wording or to the path has to be made
        // in the table as well.
        EXPECT_EQ(e.message().toStdString(), std::string("报表布局 keys.layout 无效:") + c.message);
    }
}

// The first two cases belong together: in version 1 the key symbology is reported as unknown
// before the kind is looked at, so the second leaves that key out to reach the message about the
// kind. The same misuse can read differently elsewhere: a key unknown to version 1 is, in version
// 2, a key that belongs to another kind of control.
const KeyCase kKeyCases[] = {
    {"NeedsVersion2", 1, R"("kind": "TQRBarcode", "symbology": "qrcode", "text": "1")",
     "$.bands[0].controls[0].symbology 是未知的项"},
    {"KindNeedsVersion2", 1, R"("kind": "TQRBarcode", "text": "1")",
     "$.bands[0].controls[0].kind 条码控件 TQRBarcode 需要 \"version\": 2"},
    {"WithoutSymbology", 2, R"("kind": "TQRBarcode", "text": "1")",
     "$.bands[0].controls[0].symbology 缺少(qrcode、datamatrix、pdf417、code128、code39、ean13 之一)"},
    {"UnknownSymbology", 2, R"("kind": "TQRBarcode", "symbology": "aztec", "text": "1")",
     "$.bands[0].controls[0].symbology 的码制“aztec”未知(应为 qrcode、datamatrix、pdf417、code128、code39、ean13 之一)"},
    {"SymbologyNotAText", 2, R"("kind": "TQRBarcode", "symbology": 5, "text": "1")",
     "$.bands[0].controls[0].symbology 应为文本"},
    {"WithoutText", 2, R"("kind": "TQRBarcode", "symbology": "qrcode")", "$.bands[0].controls[0].text 缺少"},
    {"LettersInALiteralEan13", 2, R"("kind": "TQRBarcode", "symbology": "ean13", "text": "69012345ABCD")",
     "$.bands[0].controls[0].text “69012345ABCD”不能编成条码:EAN-13 只能是 12 位数字(校验位自动加上)或带校验位的 13 位数字"},
    {"PageCountInACode", 2, R"("kind": "TQRBarcode", "symbology": "qrcode", "text": "{@PageCount}")",
     "$.bands[0].controls[0].text 条码里不能有 {@PageCount}(页数在最后才知道)"},
    {"ErrorCorrectionOfCode128", 2, R"("kind": "TQRBarcode", "symbology": "code128", "text": "1", "errorCorrection": "H")",
     "$.bands[0].controls[0].errorCorrection 只用于 QR 码(symbology 为 qrcode)"},
    {"UnknownErrorCorrection", 2, R"("kind": "TQRBarcode", "symbology": "qrcode", "text": "1", "errorCorrection": "X")",
     "$.bands[0].controls[0].errorCorrection 的值“X”应为 L、M、Q、H 之一"},
    {"NegativeQuietZone", 2, R"("kind": "TQRBarcode", "symbology": "qrcode", "text": "1", "quietZone": -1)",
     "$.bands[0].controls[0].quietZone 应为 0 到 40 之间的整数"},
    {"QuietZoneNotANumber", 2, R"("kind": "TQRBarcode", "symbology": "qrcode", "text": "1", "quietZone": "4")",
     "$.bands[0].controls[0].quietZone 应为 0 到 40 之间的整数"},
    {"SymbologyOnAText", 2, R"("kind": "TQRText", "symbology": "qrcode", "text": "1")",
     "$.bands[0].controls[0].symbology 只用于 TQRBarcode 控件"},
    {"QuietZoneOnALabel", 2, R"("kind": "TQRLabel", "quietZone": 2)",
     "$.bands[0].controls[0].quietZone 只用于 TQRBarcode 控件"},
    {"FontOnACode", 2, R"("kind": "TQRBarcode", "symbology": "qrcode", "text": "1", "font": {"size": 9})",
     "$.bands[0].controls[0].font 不用于 TQRBarcode 控件"},
    {"ColourOnACode", 2, R"("kind": "TQRBarcode", "symbology": "qrcode", "text": "1", "color": "#ff0000")",
     "$.bands[0].controls[0].color 只用于文本控件(TQRLabel、TQRDBText、TQRText、TQRRichText)"},
    {"GrowingCode", 2, R"("kind": "TQRBarcode", "symbology": "qrcode", "text": "1", "canGrow": true)",
     "$.bands[0].controls[0].canGrow 只用于文本控件(TQRLabel、TQRDBText、TQRText、TQRRichText)"},
    {"StretchedCode", 2, R"("kind": "TQRBarcode", "symbology": "qrcode", "text": "1", "stretch": true)",
     "$.bands[0].controls[0].stretch 不用于 TQRBarcode 控件"},
    {"FieldOnACode", 2, R"("kind": "TQRBarcode", "symbology": "qrcode", "text": "1", "field": "id")",
     "$.bands[0].controls[0].field 不用于 TQRBarcode 控件"},
};

INSTANTIATE_TEST_SUITE_P(Engine, BarcodeKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
