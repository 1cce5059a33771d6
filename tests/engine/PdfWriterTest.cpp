// The PDF the library writes itself: TrueType subsets read back by poppler and Ghostscript,
// against Qt's own PDF of the same pages, and the faces it leaves to Qt.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QPainterPath>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextLayout>

#include "EngineTestSupport.h"
#include "TestSupport.h"
#include "app/Error.h"
#include "engine/FontSubset.h"
#include "engine/Fonts.h"
#include "engine/PdfWriter.h"

using namespace ostrivan;

namespace {

struct Line {
    QString text;
    engine::FontSpec font;
    float y;  // top of the line's box, tenths of a millimetre
};

// One A5-wide page with one text item per line, 10 mm from the left edge.
engine::Document textPage(const std::vector<Line>& lines) {
    engine::ensureFonts();
    engine::Document doc;
    doc.page = {2100, 1600, 50, 50, 100, 420, 1, 0};
    doc.pages.emplace_back();
    for (const Line& line : lines) {
        doc.fonts.append(engine::reportFont(line.font));
        auto run = std::make_shared<engine::TextRun>();
        run->font = int(doc.fonts.size()) - 1;
        run->lines.push_back({line.text, 0, 50, 1500});
        engine::Item item{engine::ItemKind::Text, false, 100, line.y, 1500, 70, run, QStringLiteral("t")};
        doc.pages[0].items.push_back(item);
    }
    doc.pages[0].items.push_back(
        {engine::ItemKind::Fill, true, 100, 40, 1500, 3.5f, {}, QStringLiteral("f")});
    doc.pages[0].items.push_back(
        {engine::ItemKind::Rule, true, 100, 1400, 1500, 10, {}, QStringLiteral("r")});
    return doc;
}

QByteArray pdfOf(const engine::Document& doc, bool throughQt = false) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (throughQt)
        engine::writePdfThroughQt(doc, out, QStringLiteral("测试"));
    else
        engine::writePdf(doc, out, QStringLiteral("测试"));
    return out.data();
}

// A grey image read from a binary PGM file.
struct Gray {
    int width = 0, height = 0;
    QByteArray pixels;
    // Dark pixels in a band of the page, in tenths of a millimetre from the top.
    int darkIn(double top, double bottom, int dpi) const { return darkIn(0, top, 2100, bottom, dpi); }
    int darkIn(double left, double top, double right, double bottom, int dpi) const {
        int dark = 0;
        for (int y = int(top * dpi / 254); y < int(bottom * dpi / 254) && y < height; ++y)
            for (int x = int(left * dpi / 254); x < int(right * dpi / 254) && x < width; ++x)
                dark += quint8(pixels[qsizetype(y) * width + x]) < 128;
        return dark;
    }
};

Gray readPgm(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray data = f.readAll();
    Gray image;
    QList<QByteArray> header;
    qsizetype at = 0;
    while (header.size() < 4 && at < data.size()) {
        while (at < data.size() && QChar(data[at]).isSpace()) ++at;
        if (at < data.size() && data[at] == '#') {  // Ghostscript names itself in a comment
            while (at < data.size() && data[at] != '\n') ++at;
            continue;
        }
        const qsizetype start = at;
        while (at < data.size() && !QChar(data[at]).isSpace()) ++at;
        header.append(data.mid(start, at - start));
    }
    EXPECT_EQ(header.value(0), QByteArray("P5")) << path.toStdString();
    image.width = header.value(1).toInt();
    image.height = header.value(2).toInt();
    image.pixels = data.mid(at + 1);
    EXPECT_EQ(image.pixels.size(), qsizetype(image.width) * image.height);
    return image;
}

constexpr int Dpi = 300;

Gray renderWithPoppler(const QString& pdf) {
    test::toolOutput(QStringLiteral("pdftoppm"),
                     {QStringLiteral("-r"), QString::number(Dpi), QStringLiteral("-gray"),
                      QStringLiteral("-singlefile"), pdf, pdf + QStringLiteral(".poppler")});
    return readPgm(pdf + QStringLiteral(".poppler.pgm"));
}

Gray renderWithGhostscript(const QString& pdf) {
    test::toolOutput(
        QStringLiteral("gs"),
        {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
         QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=pgmraw"), QStringLiteral("-r%1").arg(Dpi),
         QStringLiteral("-sOutputFile=%1.gs.pgm").arg(pdf), pdf});
    return readPgm(pdf + QStringLiteral(".gs.pgm"));
}

engine::FontSpec song(bool bold = false, bool italic = false, double size = 10) {
    engine::FontSpec f;
    f.bold = bold;
    f.italic = italic;
    f.pointSize = size;
    return f;
}

// Song, bold Song (emboldened: the face has no bold cut), accented letters that come from
// UMing as composite glyphs, slanted Song, and a large title.
const std::vector<Line> kLines = {{QStringLiteral("维修派工单材料编码"), song(), 100},
                                  {QStringLiteral("验收签字派工日期"), song(true), 250},
                                  {QStringLiteral("ÀÉÑÜåçñ"), song(), 400},
                                  {QStringLiteral("斜体报修部门"), song(false, true), 550},
                                  {QStringLiteral("维修派工单"), song(true, false, 20), 700}};

TEST(TrueTypePdf, RendersInPopplerAndGhostscriptLikeQtsOwnPdf) {
    QTemporaryDir dir;
    const engine::Document doc = textPage(kLines);
    const QString ours = dir.filePath(QStringLiteral("ours.pdf")),
                  qts = dir.filePath(QStringLiteral("qt.pdf"));
    test::writeFile(ours, pdfOf(doc));
    test::writeFile(qts, pdfOf(doc, true));
    // Poppler draws our file as it draws Qt's; Ghostscript, as the print filters would, draws ours
    // as Poppler does (Qt's emboldened text it draws only in part, so it is no reference there).
    const Gray qtInPoppler = renderWithPoppler(qts);
    const Gray inPoppler = renderWithPoppler(ours);
    const Gray inGhostscript = renderWithGhostscript(ours);
    // Ghostscript widens stroked (emboldened) outlines by up to a pixel.
    const struct {
        const Gray* image;
        const Gray* reference;
        double tolerance;
    } pairs[] = {{&inPoppler, &qtInPoppler, 0.1}, {&inGhostscript, &inPoppler, 0.35}};
    for (const auto& [image, reference, tolerance] : pairs) {
        ASSERT_NEAR(image->width, 2480, 1);  // 210 x 160 mm at 300 dpi
        ASSERT_NEAR(image->height, 1890, 1);
        for (const Line& line : kLines) {
            SCOPED_TRACE(line.text.toStdString());
            const int expected = reference->darkIn(line.y, line.y + 100, Dpi);
            const int got = image->darkIn(line.y, line.y + 100, Dpi);
            EXPECT_GT(expected, 500);
            EXPECT_NEAR(got, expected, expected * tolerance);
        }
        // The black fill (frame line) and the rule are there, nothing between them and the text.
        EXPECT_GT(image->darkIn(40, 44, Dpi), 1500);
        EXPECT_GT(image->darkIn(1400, 1410, Dpi), 1500);
        EXPECT_EQ(image->darkIn(1300, 1395, Dpi), 0);
    }
}

// A text wider than its box is cut at the box's edge, in both readers.
TEST(TrueTypePdf, OverflowingTextIsClippedToItsBox) {
    engine::Document doc = textPage({{QStringLiteral("维修地点二号厂房数控车床"), song(), 300}});
    engine::Item& item = doc.pages[0].items[0];
    item.w = 300;  // 30 mm from x 10 mm: about eight characters of the twelve
    auto run = std::make_shared<engine::TextRun>(*item.text);
    run->overflows = true;
    item.text = run;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.pdf"));
    test::writeFile(path, pdfOf(doc));
    for (const Gray& image : {renderWithPoppler(path), renderWithGhostscript(path)}) {
        EXPECT_GT(image.darkIn(100, 300, 400, 400, Dpi), 1000);
        EXPECT_EQ(image.darkIn(402, 300, 2100, 400, Dpi), 0);
    }
}

TEST(TrueTypePdf, TextExtractsAndFontsAreSubsetsCallAfterCall) {
    QTemporaryDir dir;
    // The second document shows characters the first did not: the faces are kept between calls,
    // each file gets its own subset and its own character map.
    const std::vector<std::vector<Line>> documents = {
        {{QStringLiteral("甲乙丙丁"), song(), 100}, {QStringLiteral("ÀÉ 王堃"), song(), 300}},
        {{QStringLiteral("戊己庚辛 丁"), song(), 100}, {QStringLiteral("Ñü 堃"), song(true), 300}},
    };
    for (size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(i);
        const QString path = dir.filePath(QStringLiteral("%1.pdf").arg(i));
        test::writeFile(path, pdfOf(textPage(documents[i])));
        QString expected;
        for (const Line& line : documents[i]) expected += line.text + u'\n';
        QString text = test::toolOutput(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        text.remove(u'\f');
        EXPECT_EQ(text.split(u'\n', Qt::SkipEmptyParts).join(u'\n') + u'\n', expected);
        const QString fonts = test::toolOutput(QStringLiteral("pdffonts"), {path});
        EXPECT_EQ(fonts.count(QStringLiteral("CID TrueType")), 2) << fonts.toStdString();
        // poppler repairs a broken cross-reference table or stream quietly, but says so on stderr
        QProcess check;
        check.start(QStringLiteral("pdftotext"), {path, QStringLiteral("/dev/null")});
        ASSERT_TRUE(check.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(check.readAllStandardError()).toStdString(), "");
        EXPECT_TRUE(fonts.contains(QRegularExpression(QStringLiteral("[A-Z]{6}\\+UMingCN"))))
            << fonts.toStdString();
        EXPECT_LT(QFile(path).size(), 40 * 1024);
    }
}

// A character beyond the BMP (from DejaVu Sans, behind the Song faces) keeps its text: the
// character map writes it as a surrogate pair.
TEST(TrueTypePdf, CharactersBeyondTheBmpExtract) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("emoji.pdf"));
    const QString line = QString::fromUcs4(U"维修 \U0001F600 ok");
    test::writeFile(path, pdfOf(textPage({{line, song(), 100}})));
    EXPECT_EQ(test::toolOutput(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).trimmed(), line);
    const QString fonts = test::toolOutput(QStringLiteral("pdffonts"), {path});
    EXPECT_TRUE(fonts.contains(QRegularExpression(QStringLiteral("[A-Z]{6}\\+DejaVuSans\\s+CID TrueType"))))
        << fonts.toStdString();
}

// A subset glyph draws as the face's own: composite glyphs keep their parts, renumbered.
TEST(TrueTypePdf, SubsetGlyphsHaveTheFacesOutlines) {
    engine::ensureFonts();
    QFont face(QStringLiteral("AR PL UMing CN"));
    face.setPixelSize(40);
    face.setHintingPreference(QFont::PreferNoHinting);
    const QRawFont uming = QRawFont::fromFont(face);
    ASSERT_EQ(uming.familyName(), QStringLiteral("AR PL UMing CN"));
    const auto program = engine::FontProgram::of(uming);
    ASSERT_TRUE(program);
    const QList<quint32> chosen = uming.glyphIndexesForString(QStringLiteral("À维Ü"));
    ASSERT_EQ(chosen.size(), 3);
    std::vector<quint32> glyphs{0, chosen[0], chosen[1], chosen[2]};
    const QByteArray file = program->subset(glyphs);
    ASSERT_FALSE(file.isEmpty());
    EXPECT_GT(glyphs.size(), 4u) << "the accented letters are composites: their parts join the subset";
    QRawFont subset(file, 40, QFont::PreferNoHinting);
    ASSERT_TRUE(subset.isValid());
    for (quint16 n = 1; n < 4; ++n) {
        SCOPED_TRACE(n);
        const QRectF original = uming.pathForGlyph(glyphs[n]).boundingRect();
        const QRectF copy = subset.pathForGlyph(n).boundingRect();
        EXPECT_FALSE(original.isEmpty());
        EXPECT_NEAR(copy.left(), original.left(), 0.01);
        EXPECT_NEAR(copy.top(), original.top(), 0.01);
        EXPECT_NEAR(copy.width(), original.width(), 0.01);
        EXPECT_NEAR(copy.height(), original.height(), 0.01);
        EXPECT_EQ(subset.advancesForGlyphIndexes({n}).value(0),
                  uming.advancesForGlyphIndexes({glyphs[n]}).value(0));
    }
}

// A face with PostScript outlines (CFF) is not subset here: Qt's PDF engine writes that file.
TEST(TrueTypePdf, FacesWithoutTrueTypeOutlinesGoThroughQt) {
    engine::ensureFonts();
    engine::FontSpec nimbus;
    nimbus.family = QStringLiteral("Nimbus Sans");
    const QRawFont raw = QRawFont::fromFont(engine::reportFont(nimbus));
    ASSERT_EQ(raw.familyName(), QStringLiteral("Nimbus Sans"));
    ASSERT_TRUE(raw.fontTable("glyf").isEmpty()) << "fixture: an OpenType face with CFF outlines";
    EXPECT_FALSE(engine::FontProgram::of(raw));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cff.pdf"));
    test::writeFile(path, pdfOf(textPage({{QStringLiteral("Work order 1001"), nimbus, 100},
                                          {QStringLiteral("维修派工单"), song(), 300}})));
    const QString text = test::toolOutput(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Work order 1001"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("维修派工单"))) << text.toStdString();
    const QString fonts = test::toolOutput(QStringLiteral("pdffonts"), {path});
    EXPECT_TRUE(fonts.contains(QStringLiteral("NimbusSans"))) << fonts.toStdString();
    EXPECT_TRUE(
        test::toolOutput(QStringLiteral("pdfinfo"), {path}).contains(QStringLiteral("Producer:        Qt")));
}

TEST(TrueTypePdf, AnOutputThatRefusesTheFileIsAnError) {
    const engine::Document doc = textPage({{QStringLiteral("维修派工单"), song(), 100}});
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    try {
        engine::writePdf(doc, readOnly, QStringLiteral("维修派工单 1001"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("维修派工单 1001"))) << e.message().toStdString();
    }
    // The next document is written as usual.
    EXPECT_TRUE(pdfOf(doc).startsWith("%PDF-1.4"));
}

}  // namespace
