// SPDX-License-Identifier: Apache-2.0
// The PDF the library writes itself: TrueType and CFF subsets read back by poppler and Ghostscript,
// against Qt's own PDF of the same pages, and the faces it leaves to Qt.
#include <gtest/gtest.h>

#include <QBuffer>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextLayout>
#include <cmath>

#include "EngineTestSupport.h"
#include "TestSupport.h"
#include "app/Error.h"
#include "engine/Fonts.h"
#include "engine/TextMeasurer.h"
#include "render/FontSubset.h"
#include "render/ObjectOffsets.h"
#include "render/Painter.h"
#include "render/PdfWriter.h"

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
        engine::Item item{engine::ItemKind::Text, false, 100, line.y, 1500, 70, -1, run, QStringLiteral("t")};
        doc.pages[0].items.push_back(item);
    }
    doc.pages[0].items.push_back(
        {engine::ItemKind::Fill, true, 100, 40, 1500, 3.5f, -1, {}, QStringLiteral("f")});
    doc.pages[0].items.push_back(
        {engine::ItemKind::Rule, true, 100, 1400, 1500, 10, -1, {}, QStringLiteral("r")});
    return doc;
}

QByteArray pdfOf(const engine::Document& doc, bool throughQt = false) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (throughQt)
        render::writePdfThroughQt(doc, out, QStringLiteral("测试"));
    else
        render::writePdf(doc, out, QStringLiteral("测试"));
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

double pt(double mm) {
    return mm * 72 / 25.4;
}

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

// The page contents of a PDF, uncompressed (qpdf's QDF form).
QString uncompressed(const QString& pdf) {
    const QString qdf = pdf + QStringLiteral(".qdf");
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"),
               {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), pdf, qdf});
    EXPECT_TRUE(qpdf.waitForFinished(60000));
    QFile f(qdf);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromLatin1(f.readAll());
}

// Ghostscript's own reading of the text (its txtwrite device).
QString ghostscriptText(const QString& pdf) {
    return test::toolOutput(QStringLiteral("gs"),
                            {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                             QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=txtwrite"),
                             QStringLiteral("-sOutputFile=-"), pdf});
}

QString extracted(const QString& pdf) {
    QString text = test::toolOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    text.remove(u'\f');
    return text.split(u'\n', Qt::SkipEmptyParts).join(u'\n');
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
        test::checkPdfStructure(path);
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
    const auto program = render::FontProgram::of(uming);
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

// Faces with PostScript outlines are subset too (HarfBuzz), so one such character no longer
// sends the whole file through Qt's writer: 〚 〛 come from Nimbus Roman (fonts-urw-base35,
// whose Type 1 copy Qt may pick is swapped for the OpenType one), Nimbus Sans is asked for by name.
TEST(OwnPdf, FacesWithPostScriptOutlinesAreSubsetToo) {
    engine::ensureFonts();
    engine::FontSpec nimbus;
    nimbus.family = QStringLiteral("Nimbus Sans");
    const std::vector<Line> lines = {{QStringLiteral("〚维修派工单〛"), song(), 100},
                                     {QStringLiteral("验收签字〚1〛派工日期"), song(true), 250},
                                     {QStringLiteral("Work order 1001"), nimbus, 400},
                                     {QStringLiteral("〚斜体〛"), song(false, true), 550},
                                     {QStringLiteral("验收签字〚1〛派工日期"), song(), 700}};
    const engine::Document doc = textPage(lines);
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("cff.pdf")),
                  qts = dir.filePath(QStringLiteral("qt.pdf"));
    test::writeFile(ours, pdfOf(doc));
    test::writeFile(qts, pdfOf(doc, true));
    EXPECT_TRUE(test::toolOutput(QStringLiteral("pdfinfo"), {ours})
                    .contains(QRegularExpression(QStringLiteral("Producer:\\s+Ostrivan"))));
    QString text = test::toolOutput(QStringLiteral("pdftotext"), {ours, QStringLiteral("-")});
    text.remove(u'\f');
    QString expected;
    for (const Line& line : lines) expected += line.text + u'\n';
    EXPECT_EQ(text.split(u'\n', Qt::SkipEmptyParts).join(u'\n') + u'\n', expected);
    const QString fonts = test::toolOutput(QStringLiteral("pdffonts"), {ours});
    for (const char* face : {"NimbusRoman-Regular", "NimbusSans-Regular"})
        EXPECT_TRUE(fonts.contains(QRegularExpression(
            QStringLiteral("[A-Z]{6}\\+%1-Identity-H\\s+CID Type 0C\\s+Identity-H\\s+yes\\s+yes\\s+yes\\b")
                .arg(QLatin1String(face)))))
            << face << "\n"
            << fonts.toStdString();
    EXPECT_LT(QFile(ours).size(), 40 * 1024);
    test::checkPdfStructure(ours);
    // Drawn as Qt's own file draws in poppler, and in Ghostscript as in poppler, bold lines
    // emboldened all through.
    const Gray qtInPoppler = renderWithPoppler(qts);
    const Gray inPoppler = renderWithPoppler(ours);
    const Gray inGhostscript = renderWithGhostscript(ours);
    for (const Line& line : lines) {
        SCOPED_TRACE(line.text.toStdString());
        const int reference = qtInPoppler.darkIn(line.y, line.y + 100, Dpi);
        EXPECT_GT(reference, 500);
        EXPECT_NEAR(inPoppler.darkIn(line.y, line.y + 100, Dpi), reference, reference * 0.1);
        const int poppler = inPoppler.darkIn(line.y, line.y + 100, Dpi);
        EXPECT_NEAR(inGhostscript.darkIn(line.y, line.y + 100, Dpi), poppler, poppler * 0.35);
    }
    // Bold stays bold in Ghostscript: the emboldened line is clearly darker than the same text regular.
    EXPECT_GT(inGhostscript.darkIn(250, 350, Dpi), 1.15 * inGhostscript.darkIn(700, 800, Dpi));
    // The brackets themselves are drawn: the first 〚 of the first line, in both readers.
    for (const Gray* image : {&inPoppler, &inGhostscript})
        EXPECT_GT(image->darkIn(100, 100, 130, 200, Dpi), 100);
}

TEST(TrueTypePdf, AnOutputThatRefusesTheFileIsAnError) {
    const engine::Document doc = textPage({{QStringLiteral("维修派工单"), song(), 100}});
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    try {
        render::writePdf(doc, readOnly, QStringLiteral("维修派工单 1001"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("维修派工单 1001"))) << e.message().toStdString();
    }
    // The next document is written as usual.
    EXPECT_TRUE(pdfOf(doc).startsWith("%PDF-1.4"));
}

}  // namespace

namespace {

// A tab moves the text on to the next tab stop (80 pixels of 96 dpi: 21.17 mm from the line's
// start, as Qt measures it): nothing after it is lost, on paper or in the text, and a
// right-aligned line measured with its tabs still ends at its box's edge.
TEST(OwnPdf, TabsMoveTheTextToTheNextStop) {
    engine::Document doc =
        textPage({{QStringLiteral("工号\t1001\t王堃"), song(), 100}, {QStringLiteral("A\tB"), song(), 300}});
    engine::TextWidths widths(doc.fonts[1], &engine::measuringDevice());
    auto right = std::make_shared<engine::TextRun>(*doc.pages[0].items[1].text);
    right->lines[0].width = float(widths.advance(QStringLiteral("A\tB")) * 254 / 1200);
    right->lines[0].x = 1500 - right->lines[0].width;
    doc.pages[0].items[1].text = right;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tabs.pdf"));
    test::writeFile(path, pdfOf(doc));
    const auto all = test::pdfWords(path);
    const test::PdfWord* id = test::find(all, QStringLiteral("1001"));
    const test::PdfWord* name = test::find(all, QStringLiteral("王堃"));
    ASSERT_TRUE(id && name) << extracted(path).toStdString();
    EXPECT_NEAR(id->xMin, pt(10 + 21.17), 0.5);
    EXPECT_NEAR(name->xMin, pt(10 + 2 * 21.17), 0.5);
    const test::PdfWord* b = test::find(all, QStringLiteral("B"));
    ASSERT_TRUE(b);
    EXPECT_NEAR(b->xMax, pt(10 + 150), 0.5);
    EXPECT_TRUE(ghostscriptText(path).contains(QStringLiteral("王堃")));
    // On an image as in the PDF: the text after the tabs is drawn.
    QImage image(794, 605, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    QPainter painter(&image);
    render::PagePainter(doc).paint(1, painter);
    painter.end();
    int dark = 0;
    for (int y = int(10 * 96 / 25.4); y < int(17 * 96 / 25.4); ++y)
        for (int x = int((10 + 2 * 21.17) * 96 / 25.4); x < int((10 + 2 * 21.17 + 8) * 96 / 25.4); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20);
}

// Two characters the Song face draws with one glyph (space and no-break space): each file's
// text holds what that file shows, whatever the process printed before, also both in one file
// (the glyph gets a code for each).
TEST(OwnPdf, TextOfAGlyphIsWhatThisFileShows) {
    QTemporaryDir dir;
    const QString nbsp = QStringLiteral("维修\u00A0派工");
    const QString space = QStringLiteral("维修 派工");
    const struct {
        const char* name;
        std::vector<QString> lines;
    } files[] = {{"nbsp", {nbsp}}, {"space", {space}}, {"both", {space, nbsp}}, {"again", {nbsp}}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        std::vector<Line> lines;
        for (size_t i = 0; i < file.lines.size(); ++i)
            lines.push_back({file.lines[i], song(), float(100 + 200 * i)});
        const QString path = dir.filePath(QString::fromLatin1(file.name) + QStringLiteral(".pdf"));
        test::writeFile(path, pdfOf(textPage(lines)));
        // Ghostscript, as poppler does not, gives a no-break space back as one.
        QStringList got;
        for (const QString& text : ghostscriptText(path).split(u'\n', Qt::SkipEmptyParts))
            if (!text.trimmed().isEmpty()) got << text.trimmed();
        EXPECT_EQ(got, QStringList(file.lines.begin(), file.lines.end()));
    }
}

// A character no face has (U+10FFFD) prints as the missing-glyph box, keeps code 0, and stays
// in the text layer as what it is, in poppler and Ghostscript.
TEST(OwnPdf, ACharacterNoFaceHasPrintsAsABoxAndKeepsItsText) {
    const QString missing = QString::fromUcs4(U"\U0010FFFD");
    const QString line = QStringLiteral("维修") + missing + QStringLiteral("派工") + missing;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing.pdf"));
    test::writeFile(path, pdfOf(textPage({{line, song(), 100}})));
    EXPECT_EQ(extracted(path), line);
    EXPECT_TRUE(ghostscriptText(path).contains(QStringLiteral("派工")));
    test::checkPdfStructure(path);
    const QString content = uncompressed(path);
    EXPECT_EQ(content.count(QStringLiteral("/ActualText")), 2) << content.toStdString();
    EXPECT_TRUE(content.contains(QStringLiteral("<0000>"))) << "the missing glyph is code 0";
    // Song's own missing glyph is blank: the embedded one is a box, 10 pt wide after 维修.
    const double boxLeft = 100 + 2 * 35.3, boxRight = boxLeft + 35.3;
    Gray painted;  // the same page painted on a 300-dpi image, as on screen
    {
        QImage image(2480, 1890, QImage::Format_Grayscale8);
        image.setDotsPerMeterX(int(std::lround(Dpi / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(Dpi / 0.0254)));
        image.fill(Qt::white);
        QPainter painter(&image);
        render::PagePainter(textPage({{line, song(), 100}})).paint(1, painter);
        painter.end();
        painted.width = image.width();
        painted.height = image.height();
        for (int y = 0; y < image.height(); ++y)
            painted.pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.width());
    }
    for (const Gray& image : {renderWithPoppler(path), renderWithGhostscript(path), painted}) {
        EXPECT_GT(image.darkIn(boxLeft, 100, boxRight, 160, Dpi), 100);
        EXPECT_GT(image.darkIn(boxRight, 100, boxRight + 70, 160, Dpi), 300);  // 派工 after it
    }
}

}  // namespace

// Pages that begin with the same items (a page header) draw them from one form; a page that
// begins otherwise, and the page before the form was made, draw their own, and every page shows
// its own texts. The form holds the first band only: a row that stands alike below it on the
// first pages stays out, so a later page with another row there still places the form.
TEST(OwnPdf, PagesThatBeginAlikeShareOneForm) {
    QTemporaryDir dir;
    engine::Document doc = textPage({});
    doc.pages.clear();
    auto textItem = [&doc](const QString& text, float y) {
        if (doc.fonts.isEmpty()) doc.fonts.append(engine::reportFont(song()));
        auto run = std::make_shared<engine::TextRun>();
        run->lines.push_back({text, 0, 50, 1500});
        return engine::Item{engine::ItemKind::Text, false, 100, y, 1500, 70, -1, run, QStringLiteral("t")};
    };
    std::vector<engine::Item> header;
    for (int i = 0; i < 10; ++i) {
        header.push_back(textItem(QStringLiteral("表头%1").arg(i), float(60 + 60 * i)));
        header.push_back({engine::ItemKind::Fill,
                          true,
                          100,
                          float(110 + 60 * i),
                          1500,
                          3.5f,
                          -1,
                          {},
                          QStringLiteral("f")});
    }
    const auto common = textItem(QStringLiteral("同一行"), 900);
    const QStringList bodies{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"),
                             QStringLiteral("丁")};
    for (int p = 0; p < 4; ++p) {
        doc.pages.emplace_back();
        std::vector<engine::Item>& items = doc.pages.back().items;
        items = header;
        // Page 3's header shows a text of its own in the middle.
        if (p == 2) items[8] = textItem(QStringLiteral("另一页"), 300);
        items.push_back(p == 3 ? textItem(QStringLiteral("另一行"), 900) : common);
        items.push_back(textItem(bodies[p], 1000));
        doc.pages.back().bands = {{QStringLiteral("页眉"), 0, 700}, {QStringLiteral("明细"), 700, 400}};
    }
    const QString path = dir.filePath(QStringLiteral("form.pdf"));
    test::writeFile(path, pdfOf(doc));
    test::checkPdfStructure(path);
    const QString qdf = uncompressed(path);
    EXPECT_EQ(qdf.count(QStringLiteral("/Subtype /Form")), 1);
    EXPECT_EQ(qdf.count(QStringLiteral("/Fm0 Do")), 2) << "pages 2 and 4 place the form";
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        QStringList expected;
        for (int i = 0; i < 10; ++i)
            expected << (p == 2 && i == 4 ? QStringLiteral("另一页") : QStringLiteral("表头%1").arg(i));
        expected << (p == 3 ? QStringLiteral("另一行") : QStringLiteral("同一行")) << bodies[p];
        QString text = test::toolOutput(QStringLiteral("pdftotext"),
                                        {QStringLiteral("-f"), QString::number(p + 1), QStringLiteral("-l"),
                                         QString::number(p + 1), path, QStringLiteral("-")});
        text.remove(u'\f');
        EXPECT_EQ(text.split(u'\n', Qt::SkipEmptyParts), expected);
    }
    // The form draws what the page would: page 2 looks as page 1 does where their texts agree.
    const QString one = dir.filePath(QStringLiteral("one.pdf"));
    engine::Document single = doc;
    single.pages = {doc.pages[1]};
    test::writeFile(one, pdfOf(single));
    for (const QString& file : {path, one})
        test::toolOutput(QStringLiteral("pdftoppm"),
                         {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-gray"),
                          QStringLiteral("-f"), QString::number(file == path ? 2 : 1),
                          QStringLiteral("-singlefile"), file, file + QStringLiteral(".p2")});
    EXPECT_EQ(readPgm(path + QStringLiteral(".p2.pgm")).pixels,
              readPgm(one + QStringLiteral(".p2.pgm")).pixels);
}

// A long file's cross-reference table: 3,000 pages streamed one at a time, each let go once
// written, read back whole by qpdf and poppler, the last pages' texts where they belong.
TEST(OwnPdf, AStreamedFileOfThousandsOfPagesHasARightCrossReferenceTable) {
    engine::Document doc = textPage({{QStringLiteral("第 1 页"), song(), 100}});
    const engine::Page first = doc.pages[0];
    doc.pages.clear();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    render::PdfStream pdf(QStringLiteral("长"),
                          [&file](const char* data, qsizetype size) { file.write(data, size); });
    constexpr int kPages = 3000;
    for (int p = 0; p < kPages; ++p) {
        engine::Page page = first;
        auto run = std::make_shared<engine::TextRun>(*page.items[0].text);
        run->lines[0].text = QStringLiteral("第 %1 页").arg(p + 1);
        page.items[0].text = run;
        doc.pages.push_back(std::move(page));
        ASSERT_TRUE(pdf.addPage(doc, p));
        doc.releasePagesBefore(p + 1);
        pdf.releaseUnheld();
    }
    ASSERT_EQ(doc.pageCount(), kPages);
    EXPECT_TRUE(doc.pages.empty());
    pdf.finish(doc);
    file.close();
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    ASSERT_TRUE(qpdf.waitForFinished(60000));
    EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardOutput().toStdString()
                                  << qpdf.readAllStandardError().toStdString();
    const QString info = test::toolOutput(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3000\\n")))) << info.toStdString();
    // poppler says on its standard error when it has to rebuild a table it cannot trust.
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-f"), QStringLiteral("2999"), QStringLiteral("-l"), QStringLiteral("3000"),
                path, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(text.readAllStandardError()).toStdString(), "");
    QStringList pages;
    for (const QString& page :
         QString::fromUtf8(text.readAllStandardOutput()).split(u'\f', Qt::SkipEmptyParts))
        pages << page.trimmed();
    EXPECT_EQ(pages, QStringList({QStringLiteral("第 2999 页"), QStringLiteral("第 3000 页")}));
}

// Offsets past 4 GiB (a file that long is not written here): every object keeps its own, those
// set before the table widened too.
TEST(OwnPdf, ObjectOffsetsPastFourGibibytesKeepEveryOffset) {
    render::ObjectOffsets offsets;
    EXPECT_EQ(offsets.add(3), 1);
    offsets.set(1, 15);
    offsets.set(2, 4294967295LL);
    EXPECT_FALSE(offsets.wide());
    offsets.set(3, 4294967296LL);
    EXPECT_TRUE(offsets.wide());
    EXPECT_EQ(offsets.add(1), 4);
    offsets.set(4, 9999999999LL);
    const std::vector<qint64> expected = {0, 15, 4294967295LL, 4294967296LL, 9999999999LL};
    ASSERT_EQ(offsets.size(), 5);
    for (int i = 0; i < offsets.size(); ++i) EXPECT_EQ(offsets.at(i), expected[size_t(i)]) << i;
}
