// SPDX-License-Identifier: Apache-2.0
// Background colours of bands, text controls and their styles (zebra rows): in the Document, in
// our PDF and on the painter's page, and each misuse of the keys refused with its JSON path.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "EngineTestSupport.h"
#include "app/Error.h"
#include "data/MemoryDataSet.h"
#include "engine/Generation.h"
#include "engine/LayoutFile.h"
#include "engine/Report.h"
#include "render/Painter.h"
#include "render/PdfWriter.h"

using namespace ostrivan;
using data::FieldKind;

namespace {

// Rows 1 to 4 of 100 tenths each from y 0; the detail's even rows grey, its "Hours" cell red
// where n > 5, the header band pale blue with a yellow label.
const char* kLayout = R"({"format": "ostrivan-report-layout", "version": 2,
    "report": {"name": "R", "dataSet": "M", "paper": {"width": 1000, "length": 1000},
               "margins": {"top": 0, "bottom": 0, "left": 0, "right": 0}},
    "bands": [
      {"name": "Head", "kind": "title", "height": 100, "background": "#ddeeff", "controls": [
        {"name": "Title", "kind": "TQRLabel", "caption": "月报", "background": "#ffff00", "x": 100, "y": 20, "w": 300, "h": 60}]},
      {"name": "Row", "kind": "detail", "height": 100, "styles": [{"if": "@RowNumber % 2 = 0", "background": "#e0e0e0"}],
       "controls": [
        {"name": "Site", "kind": "TQRDBText", "field": "site", "x": 0, "y": 20, "w": 400, "h": 60},
        {"name": "Hours", "kind": "TQRDBText", "field": "n", "x": 600, "y": 20, "w": 300, "h": 60, "alignment": "right",
         "styles": [{"if": "n > 5", "background": "#ff0000", "color": "#ffffff"}]}]}]})";

// Everything happens in the constructor, so a test only reads the finished document. The report is
// given the address of master, which is why master is a member declared before it: it exists first
// and is destroyed last.
struct Shaded {
    data::MemoryDataSet master{{{QStringLiteral("site"), FieldKind::Text}, {QStringLiteral("n"), FieldKind::Integer}}, {}};
    std::unique_ptr<engine::Report> report;
    engine::Document doc;
    Shaded() {
        // The four values of n meet the two conditions in all combinations: row 1 neither, row 2
        // both the even row and n > 5, row 3 only n > 5, row 4 only the even row.
        master.appendRow({QStringLiteral("一号"), 3});
        master.appendRow({QStringLiteral("二号"), 8});
        master.appendRow({QStringLiteral("三号"), 9});
        master.appendRow({QStringLiteral("四号"), 1});
        report = engine::readLayout(QByteArray(kLayout), QStringLiteral("shaded.layout"));
        // "M" is the name that the layout uses for its data set; the binding has to be made before
        // the report is generated.
        report->setDataSet(QStringLiteral("M"), &master);
        test::MetricsDevice device;
        doc = engine::generate(*report, device.device());
    }
};

TEST(Background, BandsAndControlsAreFilledWhereTheirStylesSay) {
    const Shaded s;
    ASSERT_EQ(s.doc.pageCount(), 1);
    const engine::Page& page = s.doc.pages[0];
    // An item refers to its colour through the document, so it is looked up there. Colours are
    // compared as opaque ARGB, so #ddeeff in the layout becomes 0xffddeeff.
    auto colourOf = [&](const engine::Item* item) { return item ? s.doc.fillColor(*item) : 0u; };
    const auto head = test::itemsOf(page, QStringLiteral("Head"), engine::ItemKind::Fill);
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(colourOf(head[0]), 0xffddeeffu);
    // The full paper width, since the layout sets all margins to 0.
    EXPECT_NEAR(head[0]->w, 1000, 0.01);
    // The band's fill comes before its controls, the label's box before its text.
    EXPECT_LT(test::indexOf(page, QStringLiteral("Head"), engine::ItemKind::Fill),
              test::indexOf(page, QStringLiteral("Title"), engine::ItemKind::Fill));
    const auto title = test::itemsOf(page, QStringLiteral("Title"), engine::ItemKind::Fill);
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(colourOf(title[0]), 0xffffff00u);
    EXPECT_LT(test::indexOf(page, QStringLiteral("Title"), engine::ItemKind::Fill),
              test::indexOf(page, QStringLiteral("Title"), engine::ItemKind::Text));
    // Zebra rows: rows 2 and 4 grey, 1 and 3 with no fill of their own.
    const auto rows = test::itemsOf(page, QStringLiteral("Row"), engine::ItemKind::Fill);
    // The title takes the first 100 tenths, so row k starts at k * 100: row 2 at 200 and row 4 at
    // 400. A third fill would mean that an odd row had been given one.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0]->y, 200, 0.01);
    EXPECT_NEAR(rows[1]->y, 400, 0.01);
    EXPECT_EQ(colourOf(rows[0]), 0xffe0e0e0u);
    // The hours cell is red where n > 5 (rows 2 and 3) and its text white; elsewhere it has no box.
    const auto hours = test::itemsOf(page, QStringLiteral("Hours"), engine::ItemKind::Fill);
    // The cell lies 20 below the top of its row, which puts the boxes of rows 2 and 3 at 220 and
    // 320.
    ASSERT_EQ(hours.size(), 2u);
    EXPECT_NEAR(hours[0]->y, 220, 0.01);
    EXPECT_NEAR(hours[1]->y, 320, 0.01);
    EXPECT_EQ(colourOf(hours[0]), 0xffff0000u);
    const auto hourTexts = test::itemsOf(page, QStringLiteral("Hours"), engine::ItemKind::Text);
    // Unlike the boxes, the texts exist for all four rows, so the indexes differ: text 1 belongs
    // to row 2, the first with a box, and text 0 to row 1, which keeps the default black.
    ASSERT_EQ(hourTexts.size(), 4u);
    EXPECT_EQ(hourTexts[1]->text->color, 0xffffffffu);
    EXPECT_EQ(hourTexts[0]->text->color, 0xff000000u);
    // A site cell over the grey row has no white box hiding the row's colour.
    EXPECT_TRUE(test::itemsOf(page, QStringLiteral("Site"), engine::ItemKind::Fill).empty());
}

// The colours as printed (poppler at 254 dpi: a pixel a tenth of a millimetre) and as the
// previews paint them, the words still there.
TEST(Background, PdfAndPainterShowTheColours) {
    const Shaded s;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("shaded.pdf"));
    {
        // The file is closed at the end of this block, so the tools below read it complete.
        QFile out(pdf);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        render::writePdf(s.doc, out, QStringLiteral("shaded"));
    }
    test::checkPdfStructure(pdf);
    // With -singlefile the picture is called p.png, without a page number added to the name.
    test::toolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"),
                                                  QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("p"))});
    const QImage printed(dir.filePath(QStringLiteral("p.png")));
    QImage painted(1000, 1000, QImage::Format_RGB32);
    // 10000 dots a metre is 10 a millimetre, the same scale as the printed picture, so one set of
    // pixel positions serves both.
    painted.setDotsPerMeterX(10000);
    painted.setDotsPerMeterY(10000);
    // A new QImage has undefined contents, and rows without a fill paint nothing of their own, so
    // the paper's white has to be put down first.
    painted.fill(Qt::white);
    {
        QPainter painter(&painted);
        // Pages are counted from 1 here, whereas doc.pages starts at 0.
        render::PagePainter(s.doc).paint(1, painter);
    }
    // The points avoid the lettering. x 500 lies in the gap between the site, which ends at 400,
    // and the hours, which start at 600. x 605 is at the left edge of the hours cell, whose text
    // is aligned to the right.
    for (const QImage& page : {printed, painted}) {
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(page.pixelColor(50, 50).name(), QStringLiteral("#ddeeff"));   // the header band
        EXPECT_EQ(page.pixelColor(390, 75).name(), QStringLiteral("#ffff00"));  // the label's box
        EXPECT_EQ(page.pixelColor(500, 150).name(), QStringLiteral("#ffffff")); // row 1
        EXPECT_EQ(page.pixelColor(500, 250).name(), QStringLiteral("#e0e0e0")); // row 2
        // Row 2 is grey as well, so red here shows that the cell's box is painted over the band's
        // fill.
        EXPECT_EQ(page.pixelColor(605, 275).name(), QStringLiteral("#ff0000")); // row 2's hours
        EXPECT_EQ(page.pixelColor(605, 375).name(), QStringLiteral("#ff0000")); // row 3's
        EXPECT_EQ(page.pixelColor(500, 350).name(), QStringLiteral("#ffffff")); // row 3
        EXPECT_EQ(page.pixelColor(605, 475).name(), QStringLiteral("#e0e0e0")); // row 4's hours: the row's grey
    }
    // Fills painted after the text would hide it without removing it, so the words are looked for
    // in addition to the colours, in the PDF.
    const std::vector<test::PdfWord> words = test::pdfWords(pdf);
    for (const char* word : {"月报", "二号", "8", "四号"}) EXPECT_TRUE(test::find(words, QString::fromUtf8(word))) << word;
}

// A growing text's background grows with it; a growing band's background covers the band as laid out.
TEST(Background, GrowsWithItsText) {
    data::MemoryDataSet master{{{QStringLiteral("note"), FieldKind::Text}}, {}};
    // Forty repetitions do not fit on one line of a box 400 wide, so the text has to wrap and push
    // the 60 high control taller.
    master.appendRow({QStringLiteral("很长的备注 ").repeated(40)});
    auto report = engine::readLayout(QByteArrayLiteral(R"({"format": "ostrivan-report-layout", "version": 2,
        "report": {"name": "R", "dataSet": "M", "paper": {"width": 1000, "length": 2000},
                   "margins": {"top": 0, "bottom": 0, "left": 0, "right": 0}},
        "bands": [{"name": "Row", "kind": "detail", "height": 100, "background": "#eeeeee", "controls": [
          {"name": "Note", "kind": "TQRDBText", "field": "note", "canGrow": true, "background": "#ffeecc",
           "x": 0, "y": 20, "w": 400, "h": 60}]}]})"),
                                     QStringLiteral("grow.layout"));
    report->setDataSet(QStringLiteral("M"), &master);
    test::MetricsDevice device;
    const engine::Document doc = engine::generate(*report, device.device());
    const engine::Page& page = doc.pages[0];
    const auto band = test::itemsOf(page, QStringLiteral("Row"), engine::ItemKind::Fill);
    const auto box = test::itemsOf(page, QStringLiteral("Note"), engine::ItemKind::Fill);
    const engine::Item& text = test::textOf(page, QStringLiteral("Note"));
    ASSERT_EQ(band.size(), 1u);
    ASSERT_EQ(box.size(), 1u);
    // Well above the 60 of the layout: without this check the comparisons below would also hold
    // for a text that had not grown at all.
    ASSERT_GT(text.h, 200);
    EXPECT_NEAR(box[0]->h, text.h, 0.01);
    EXPECT_EQ(doc.fillColor(*box[0]), 0xffffeeccu);
    // Compared with the height the band was given on the page, then with the 100 of the layout, so
    // a fill that kept the designed height fails.
    EXPECT_NEAR(band[0]->h, float(page.bands[0].height), 0.01);
    EXPECT_GT(band[0]->h, 100);
}

// One misuse with the message it must produce. The name becomes part of the test's name, so it has
// to be unique and made of letters and digits only.
struct KeyCase {
    const char* name;
    // The same keys are known in version 2 and unknown in version 1, which the cases ending in
    // NeedsVersion2 depend on.
    int version;
    const char* band;      // keys of the band after its name, kind and height
    const char* message;   // after "报表布局 keys.layout 无效:"
};

class BackgroundKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(BackgroundKeys, MisusesAreRefusedWithTheirPath) {
    const KeyCase& c = GetParam();
    // The version is filled in first and the band's keys last, so a percent sign within those
    // keys, as in "@RowNumber % 2", is not looked at again for place markers.
    const QByteArray json = QStringLiteral(R"({"format": "ostrivan-report-layout", "version": %1,
        "report": {"name": "R", "dataSet": "M", "paper": {"width": 1000, "length": 1000},
                   "margins": {"top": 0, "bottom": 0, "left": 0, "right": 0}},
        "bands": [{"name": "D", "kind": "detail", "height": 500, %2}]})")
                                .arg(c.version)
                                .arg(QString::fromUtf8(c.band))
                                .toUtf8();
    try {
        engine::readLayout(json, QStringLiteral("keys.layout"));
        FAIL() << "accepted";
    } catch (const Error& e) {
        // The whole message is compared, wording and path together, so a change to either in the
        // layout reader has to be made in the table as well.
        EXPECT_EQ(e.message().toStdString(), std::string("报表布局 keys.layout 无效:") + c.message);
    }
}

// Each entry is valid apart from the one thing its name tells. The condition "@RowNumber % 2"
// yields a number and is refused, where the zebra layout's "@RowNumber % 2 = 0" yields true or
// false. Colours need all six digits, so "#fff" is turned down in the same words as the number 3.
const KeyCase kKeyCases[] = {
    {"BandBackgroundNeedsVersion2", 1, R"("background": "#ffffff")", "$.bands[0].background 是未知的项"},
    {"BandBackgroundNotAColour", 2, R"("background": "grey")",
     "$.bands[0].background 应为 #rrggbb 形式的颜色(如 \"#c00000\")"},
    {"BandStylesNotAList", 2, R"("styles": {"if": "true", "background": "#eeeeee"})", "$.bands[0].styles 应为数组"},
    {"BandStyleWithoutCondition", 2, R"("styles": [{"background": "#eeeeee"}])", "$.bands[0].styles[0].if 缺少"},
    {"BandStyleWithoutColour", 2, R"("styles": [{"if": "true"}])",
     "$.bands[0].styles[0].background 缺少(带的样式只改背景色)"},
    {"BandStyleWithBold", 2, R"("styles": [{"if": "true", "background": "#eeeeee", "bold": true}])",
     "$.bands[0].styles[0].bold 是未知的项"},
    {"BandStyleConditionNotBoolean", 2, R"("styles": [{"if": "@RowNumber % 2", "background": "#eeeeee"}])",
     "$.bands[0].styles[0].if 应为真假值,这个表达式的值是数"},
    {"ControlBackgroundNotAColour", 2,
     R"("controls": [{"name": "L", "kind": "TQRLabel", "x": 0, "y": 0, "w": 1, "h": 1, "background": "#fff"}])",
     "$.bands[0].controls[0].background 应为 #rrggbb 形式的颜色(如 \"#c00000\")"},
    {"ControlStyleBackgroundNotAColour", 2,
     R"("controls": [{"name": "L", "kind": "TQRLabel", "x": 0, "y": 0, "w": 1, "h": 1, "styles": [{"if": "true", "background": 3}]}])",
     "$.bands[0].controls[0].styles[0].background 应为 #rrggbb 形式的颜色(如 \"#c00000\")"},
    {"BackgroundOnAShape", 2,
     R"("controls": [{"name": "S", "kind": "TQRShape", "x": 0, "y": 0, "w": 1, "h": 1, "background": "#ff0000"}])",
     "$.bands[0].controls[0].background 只用于文本控件(TQRLabel、TQRDBText、TQRText、TQRRichText)"},
    {"BackgroundOnACode", 2,
     R"("controls": [{"name": "C", "kind": "TQRBarcode", "symbology": "qrcode", "text": "1", "x": 0, "y": 0, "w": 1, "h": 1, "background": "#ff0000"}])",
     "$.bands[0].controls[0].background 只用于文本控件(TQRLabel、TQRDBText、TQRText、TQRRichText)"},
    {"ControlBackgroundNeedsVersion2", 1,
     R"("controls": [{"name": "L", "kind": "TQRLabel", "x": 0, "y": 0, "w": 1, "h": 1, "background": "#ff0000"}])",
     "$.bands[0].controls[0].background 是未知的项"},
};

// Names each test after its case, so a failure shows which key was misused and not just an index.
INSTANTIATE_TEST_SUITE_P(Engine, BackgroundKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
