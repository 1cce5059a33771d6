// SPDX-License-Identifier: Apache-2.0
// Fonts as Qt picks them, the PDF read back with poppler, and a page painted on an image.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextLayout>

#include <fontconfig/fontconfig.h>

#include "EngineTestSupport.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "data/MemoryDataSet.h"
#include "dispatchlist/layout/DispatchListLayout.h"
#include "engine/Fonts.h"
#include "engine/Generation.h"
#include "render/Painter.h"
#include "render/PdfWriter.h"

using namespace ostrivan;

namespace {

QString familyOfGlyphs(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return runs.isEmpty() ? QString() : runs.front().rawFont().familyName();
}

TEST(Fonts, SongNamesResolveToTheSongFace) {
    engine::ensureFonts();
    for (const char* name : {"宋体", "SimSun", "新宋体", "NSimSun"}) {
        engine::FontSpec layoutFont;
        layoutFont.family = QString::fromUtf8(name);
        EXPECT_EQ(engine::resolvedFamily(layoutFont), QStringLiteral("AR PL SungtiL GB")) << name;
    }
    // The Song metrics the boxes are sized for: ASCII half an em, CJK one em, 10 pt line 13 px.
    QImage screen(10, 10, QImage::Format_RGB32);
    screen.setDotsPerMeterX(3780);
    screen.setDotsPerMeterY(3780);
    const QFontMetricsF fm(engine::reportFont({}), &screen);
    const double em = fm.horizontalAdvance(QStringLiteral("维"));
    EXPECT_NEAR(em, 13.33, 0.7);
    EXPECT_NEAR(fm.horizontalAdvance(QStringLiteral("ID:")), 1.5 * em, 0.01);
    EXPECT_NEAR(fm.height(), 13, 1);
    // Characters outside GB2312 come from the face behind it.
    EXPECT_EQ(familyOfGlyphs(QStringLiteral("堃"), engine::reportFont({})), QStringLiteral("AR PL UMing CN"));
}

// Widths summed from per-character advances are the shaper's own figure, on the PDF's and the
// screen's resolution, for texts it adds up and texts it must shape (marks, fallback faces, tabs,
// characters outside the BMP, a face with kerning tables).
TEST(Fonts, LineWidthsAreTheShapersFigure) {
    engine::ensureFonts();
    test::MetricsDevice pdf;
    QImage screen(10, 10, QImage::Format_RGB32);
    screen.setDotsPerMeterX(3780);
    screen.setDotsPerMeterY(3780);
    engine::FontSpec bold, small, uming;
    bold.bold = true;
    small.pointSize = 9;
    uming.family = QStringLiteral("AR PL UMing CN");
    const QStringList texts = {QStringLiteral("维修派工单"),
                               QStringLiteral("ID: 1001"),
                               QStringLiteral("深沟球轴承 6205-2RS"),
                               QStringLiteral("锂基润滑脂 2# 0.5kg"),
                               QStringLiteral("打印:2026-12-18 11:42"),
                               QStringLiteral("王堃"),
                               QStringLiteral("ÀÉ àé"),
                               QStringLiteral("e\u0301"),
                               QStringLiteral("a\tb"),
                               QString::fromUcs4(U"\U00020000x"),
                               QStringLiteral("AVAV To fi ffi"),
                               QStringLiteral("(停机挂牌)、“标记”。"),
                               QString()};
    for (const QPaintDevice* device :
         {static_cast<const QPaintDevice*>(&pdf.device()), static_cast<const QPaintDevice*>(&screen)}) {
        for (const engine::FontSpec& layoutFont : {engine::FontSpec{}, bold, small, uming}) {
            const QFont font = engine::reportFont(layoutFont);
            engine::TextWidths widths(font, device);
            const QFontMetricsF shaper(font, device);
            for (int pass = 0; pass < 2; ++pass)  // the second pass uses the kept advances
                for (const QString& text : texts)
                    EXPECT_DOUBLE_EQ(widths.advance(text), shaper.horizontalAdvance(text))
                        << text.toStdString() << " in " << layoutFont.family.toStdString() << " at "
                        << device->logicalDpiX() << " dpi";
        }
    }
}

// The family list fontconfig makes of a request for `family` under `config` (nullptr: the
// process's own), comma-separated.
QStringList fontconfigFamilyList(FcConfig* config, const QString& family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toUtf8().constData()));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    QStringList families;
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        families << QString::fromUtf8(reinterpret_cast<const char*>(name));
    FcPatternDestroy(pattern);
    return families;
}

// The same as one text, less `without`.
std::string fontconfigFamilies(FcConfig* config, const QString& family, const QString& without = {}) {
    QStringList families = fontconfigFamilyList(config, family);
    if (!without.isEmpty()) families.removeAll(without);
    return families.join(u',').toStdString();
}

// The family of the face fontconfig picks for `family` in the process.
QString fontconfigMatch(const QString& family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toUtf8().constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    QString found;
    FcChar8* name = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
        found = QString::fromUtf8(reinterpret_cast<const char*>(name));
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

// The rules the library adds to the process's fontconfig: the Song names lead to the Song face
// with UMing behind it; the Song face asked for by name stays first, UMing only after it; every
// other family gets the system's own answer.
TEST(Fonts, FontconfigRulesAddFallbacksAfterAndChangeNoOtherFamily) {
    engine::ensureFonts();
    const QString sungti = QStringLiteral("AR PL SungtiL GB"), uming = QStringLiteral("AR PL UMing CN");
    EXPECT_EQ(fontconfigMatch(sungti), sungti);
    FcConfig* system = FcInitLoadConfig();  // the system's rules alone, no fonts needed
    ASSERT_TRUE(system);
    const QStringList asked = fontconfigFamilyList(nullptr, sungti);
    EXPECT_EQ(asked.mid(0, 2).join(u',').toStdString(), "AR PL SungtiL GB,AR PL UMing CN");
    EXPECT_EQ(fontconfigFamilies(nullptr, sungti, uming), fontconfigFamilies(system, sungti, uming))
        << "nothing but the fallback added";
    for (const char* song : {"宋体", "SimSun"}) {
        const QStringList families = fontconfigFamilyList(nullptr, QString::fromUtf8(song));
        EXPECT_EQ(families.mid(0, 2).join(u',').toStdString(), "AR PL SungtiL GB,AR PL UMing CN") << song;
        EXPECT_EQ(fontconfigMatch(QString::fromUtf8(song)), sungti) << song;
    }
    for (const char* other : {"AR PL UMing CN", "DejaVu Sans", "Nimbus Roman", "serif", "sans-serif",
                              "monospace", "Arial", "Microsoft YaHei"})
        EXPECT_EQ(fontconfigFamilies(nullptr, QString::fromUtf8(other)),
                  fontconfigFamilies(system, QString::fromUtf8(other)))
            << other;
    FcConfigDestroy(system);
}

// Run in a child process: a host that used Qt's fonts before the library is first called.
TEST(FontsInHost, AliasTakesHoldAfterQtUsedItsFonts) {
    if (qEnvironmentVariableIsEmpty("OSTRIVAN_FONTS_HOST_CHILD")) {
        ensureApplication();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OSTRIVAN_FONTS_HOST_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=FontsInHost.*")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
        return;
    }
    ensureApplication();
    const QString before = QFontInfo(QFont(QStringLiteral("宋体"))).family();
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
    engine::ensureFonts();
    EXPECT_EQ(engine::resolvedFamily({}), QStringLiteral("AR PL SungtiL GB"))
        << "before: " << before.toStdString();
}

using test::find;
using test::PdfWord;

std::vector<PdfWord> words(const QString& pdf) {
    return test::pdfWords(pdf);
}

double pt(double mm) {
    return mm * 72 / 25.4;
}

// Wider than the 65.9 mm box: its first line ends before 尾部, which must not print.
const QString kSite = QStringLiteral("第二生产基地东区三号联合厂房北侧二层设备维修间尾部");

class PdfOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        auto report = dispatchlist::loadDispatchListLayout();
        data::MemoryDataSet workers(
            {{QStringLiteral("TeamNm"), data::FieldKind::Text},
             {QStringLiteral("WorktypeNm"), data::FieldKind::Text},
             {QStringLiteral("worker_nm"), data::FieldKind::Text},
             {QStringLiteral("manhour"), data::FieldKind::Integer}},
            {{QStringLiteral("机修班"), QStringLiteral("钳工"), QStringLiteral("王堃"), 8}});
        data::MemoryDataSet materials({{QStringLiteral("material_id"), data::FieldKind::Text},
                                       {QStringLiteral("material_nm"), data::FieldKind::Text},
                                       {QStringLiteral("material_nums"), data::FieldKind::Decimal},
                                       {QStringLiteral("amount"), data::FieldKind::Decimal}},
                                      {{QStringLiteral("M-001"), QStringLiteral("轴承"), QStringLiteral("12"),
                                        QStringLiteral("1234.5")}});
        report->setDataSet(QStringLiteral("ADOQuery3"), &workers);
        report->setDataSet(QStringLiteral("ADOQuery1"), &materials);
        engine::Band* child = report->band(QStringLiteral("ChildBand2"));
        report->band(QStringLiteral("QRSubDetail1"))->setLinkBand(child);
        report->band(QStringLiteral("QRSubDetail1"))->setHeaderBand(child);
        report->control(QStringLiteral("QRLabelId"))->setText(QStringLiteral("20001"));
        report->control(QStringLiteral("QRLabelSite"))->setText(kSite);
        test::MetricsDevice device;
        document_ = new engine::Document(engine::generate(*report, device.device()));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        render::writePdf(*document_, out, QStringLiteral("维修派工单 20001"));
        path_ = dir_->filePath(QStringLiteral("list.pdf"));
        test::writeFile(path_, out.data());
    }
    static void TearDownTestSuite() {
        delete document_;
        delete dir_;
    }
    static QTemporaryDir* dir_;
    static engine::Document* document_;
    static QString path_;
};
QTemporaryDir* PdfOutput::dir_ = nullptr;
engine::Document* PdfOutput::document_ = nullptr;
QString PdfOutput::path_;

TEST_F(PdfOutput, PagesAreTheCustomPaper) {
    const QString info = test::toolOutput(QStringLiteral("pdfinfo"), {path_});
    EXPECT_TRUE(info.contains(
        QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x 45[34](\\.\\d+)? pts"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("维修派工单 20001"))) << info.toStdString();
}

TEST_F(PdfOutput, FileIsValidForQpdfAndGhostscript) {
    test::checkPdfStructure(path_);
}

TEST_F(PdfOutput, FontsAreEmbeddedSubsets) {
    const QString fonts = test::toolOutput(QStringLiteral("pdffonts"), {path_});
    const QStringList lines = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(lines.isEmpty()) << fonts.toStdString();
    bool song = false, uming = false;
    for (const QString& line : lines) {
        // an embedded TrueType subset, tagged as one, with a ToUnicode map
        EXPECT_TRUE(line.contains(QRegularExpression(
            QStringLiteral("^[A-Z]{6}\\+\\S+\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes\\s+yes\\b"))))
            << line.toStdString();
        song |= line.contains(QStringLiteral("Bousung"));  // AR PL SungtiL GB's PostScript name
        uming |= line.contains(QStringLiteral("UMing"));
    }
    EXPECT_TRUE(song) << fonts.toStdString();
    EXPECT_TRUE(uming) << fonts.toStdString();
    EXPECT_LT(QFileInfo(path_).size(), 300 * 1024);  // subsets, never whole CJK fonts
}

TEST_F(PdfOutput, TextStandsWhereTheLayoutPutIt) {
    const auto all = words(path_);
    const PdfWord* title = find(all, QStringLiteral("维修派工单"));
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->xMin, pt(10 + 59.3), 0.5);
    const PdfWord* hours = find(all, QStringLiteral("8.00"));
    ASSERT_TRUE(hours);
    EXPECT_NEAR((hours->xMin + hours->xMax) / 2, pt(10 + 121.85), 0.5);
    const PdfWord* amount = find(all, QStringLiteral("1234.5"));
    ASSERT_TRUE(amount);
    EXPECT_NEAR(amount->xMax, pt(10 + 127.8), 0.5);
    const PdfWord* nums = find(all, QStringLiteral("12"));
    ASSERT_TRUE(nums);
    EXPECT_NEAR((nums->xMin + nums->xMax) / 2, pt(10 + 92.55), 0.5);
    const PdfWord* id = find(all, QStringLiteral("ID:"));
    ASSERT_TRUE(id);
    EXPECT_NEAR(id->xMin, pt(10 + 6.4), 0.5);
    // Text starts at the top of its box: the glyphs lie inside the 3.7 mm box from y 4.2.
    EXPECT_GE(id->yMin, pt(5 + 4.2) - 0.3);
    EXPECT_LE(id->yMax, pt(5 + 4.2 + 3.7) + 0.3);
    EXPECT_TRUE(find(all, QStringLiteral("王堃"))) << "a character outside GB2312 stays extractable";
}

TEST_F(PdfOutput, HeaderLabelsAndTheSiteLine) {
    const auto all = words(path_);
    const struct {
        const char* text;
        double x, y;
    } labels[] = {{"维修类型", 4.2, 12.7},  {"维修级别", 44.5, 12.7}, {"报修人", 85.2, 19.1},
                  {"派工备注", 80.4, 25.4}, {"派工签字", 6.4, 61.4},  {"验收签字", 112.2, 61.4}};
    for (const auto& label : labels) {
        SCOPED_TRACE(label.text);
        const PdfWord* w = find(all, QString::fromUtf8(label.text));
        ASSERT_TRUE(w);
        EXPECT_NEAR(w->xMin, pt(10 + label.x), 0.5);
        EXPECT_GE(w->yMin, pt(5 + label.y) - 0.5);
        EXPECT_LE(w->yMin, pt(5 + label.y) + 1.5);
    }
    // The site keeps the first line of its wrapped text, inside its box.
    QString site;
    double right = 0;
    for (const PdfWord& w : all)
        if (w.yMin > pt(5 + 19.1) - 0.5 && w.yMax < pt(5 + 23.6) + 0.5 && w.xMin >= pt(10 + 21.2) - 0.5 &&
            w.xMax <= pt(10 + 85.2) + 0.5) {
            site += w.text;
            right = std::max(right, w.xMax);
        }
    EXPECT_TRUE(kSite.startsWith(site)) << site.toStdString();
    EXPECT_GT(site.size(), 10);
    EXPECT_FALSE(site.contains(QStringLiteral("尾部"))) << site.toStdString();
    EXPECT_LE(right, pt(10 + 21.2 + 65.9) + 0.3);
}

// The same Document on a 96-dpi preview image: glyphs shaped anew for that resolution.
TEST_F(PdfOutput, SameDocumentPaintsOnAnImage) {
    QImage image(794, 605, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    QPainter painter(&image);
    render::paintPage(*document_, 1, painter);
    painter.end();
    auto darkIn = [&](double x0, double y0, double x1, double y1) {  // millimetres on the paper
        int dark = 0;
        for (int y = int(y0 * 96 / 25.4); y < int(y1 * 96 / 25.4); ++y)
            for (int x = int(x0 * 96 / 25.4); x < int(x1 * 96 / 25.4); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    EXPECT_GT(darkIn(10 + 59.3, 5 + 2.1, 10 + 87.1, 5 + 7.4), 50);  // 维修派工单
    EXPECT_EQ(darkIn(10 + 88, 5 + 1, 10 + 110, 5 + 8), 0);          // blank between title and print time
    // Painting on the image did not disturb the PDF's shaping: positions hold on a second write.
    QBuffer again;
    again.open(QIODevice::WriteOnly);
    render::writePdf(*document_, again, QStringLiteral("again"));
    const QString second = dir_->filePath(QStringLiteral("again.pdf"));
    test::writeFile(second, again.data());
    const auto secondWords = words(second);
    const PdfWord* hours = find(secondWords, QStringLiteral("8.00"));
    ASSERT_TRUE(hours);
    EXPECT_NEAR((hours->xMin + hours->xMax) / 2, pt(10 + 121.85), 0.5);
}

TEST(ImageOutput, PageScalesToTheDeviceAndRulesAreOnePixel) {
    engine::Document doc;
    doc.page = {2100, 1600, 50, 50, 100, 420, 1, 0};
    doc.pages.emplace_back();
    doc.pages[0].items.push_back({engine::ItemKind::Fill, true, 100, 50, 3.53f, 685, -1, {}, {}});
    doc.pages[0].items.push_back({engine::ItemKind::Rule, true, 142, 135, 1484, 24, -1, {}, {}});
    QImage image(794, 605, QImage::Format_RGB32);  // 210 x 160 mm at 96 dpi
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    QPainter painter(&image);
    render::paintPage(doc, 1, painter);
    painter.end();
    EXPECT_EQ(qGray(image.pixel(38, 200)), 0);  // the frame at x 10 mm
    EXPECT_EQ(qGray(image.pixel(45, 200)), 255);
    int dark = 0;
    for (int y = 45; y < 65; ++y) dark += qGray(image.pixel(300, y)) < 128;
    EXPECT_EQ(dark, 1);  // y 14.7 mm, one device pixel
    EXPECT_EQ(qGray(image.pixel(300, int(14.7 * 96 / 25.4))), 0);
}

}  // namespace
