// SPDX-License-Identifier: Apache-2.0
// Pictures from the data: a TQRImage's field holds a PNG or JPEG (a BLOB) or a file path in the
// folder the layout names. Each row shows its own, a NULL none, a bad one is that row's error.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "EngineTestSupport.h"
#include "app/Error.h"
#include "data/MemoryDataSet.h"
#include "engine/Generation.h"
#include "engine/GenerationError.h"
#include "engine/LayoutFile.h"
#include "engine/Report.h"
#include "render/PdfWriter.h"

using namespace ostrivan;
using data::FieldKind;

namespace {

// Prints picture controls from a small in-memory data set and checks the laid-out items, the
// stored pictures, the printed page and the messages for bad input. A test fills a Photos with
// files and rows, calls load() to write and read a layout in its temporary folder, then generate()
// to lay the rows out. Faults in the layout surface in load(), faults in the data in generate().
// Pictures are plain colours, so one pixel tells which picture landed where.
QByteArray encoded(QColor colour, const char* format, QSize size = {40, 20}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&out, format));
    return bytes;
}

// Everything one test needs. The report gets a pointer to `master`, so the data set has to live as
// long as the report is used; `report` is declared last and therefore destroyed first.
struct Photos {
    QTemporaryDir dir;
    // appendRow() takes its values in this order: id, picture bytes, file name. An empty QVariant
    // stands for NULL.
    data::MemoryDataSet master{{{QStringLiteral("id"), FieldKind::Integer},
                                {QStringLiteral("photo"), FieldKind::Other},
                                {QStringLiteral("file"), FieldKind::Text}},
                               {}};
    std::unique_ptr<engine::Report> report;

    // The folder has to be there before load(), because a layout naming a picture folder that does
    // not exist is refused on reading.
    Photos() { QDir(dir.path()).mkpath(QStringLiteral("photos")); }
    // The path is relative to the temporary folder, and its parent must exist, since QFile creates
    // no folders. A failed ASSERT leaves this function only, not the test.
    void write(const QString& relative, const QByteArray& bytes) {
        QFile f(dir.filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A detail band 300 high with the pictures of `controls`.
    void load(const QString& controls, int version = 2) {
        const QString path = dir.filePath(QStringLiteral("photos.layout"));
        // Each arg() fills the lowest marker left: first the version, then the controls. The
        // controls come last, so a percent sign in their text is not taken for a marker.
        write(QStringLiteral("photos.layout"), QStringLiteral(R"({"format": "ostrivan-report-layout", "version": %1,
            "report": {"name": "R", "dataSet": "M", "paper": {"width": 1000, "length": 2000},
                       "margins": {"top": 0, "bottom": 0, "left": 0, "right": 0}},
            "bands": [{"name": "D", "kind": "detail", "height": 300, "controls": [%2]}]})")
                                                   .arg(version)
                                                   .arg(controls)
                                                   .toUtf8());
        // Throws for a layout it refuses, in which case `report` stays unset. The name given to
        // setDataSet() must be the layout's "dataSet", here M.
        report = engine::readLayoutFile(path);
        report->setDataSet(QStringLiteral("M"), &master);
    }
    // Needs a load() that succeeded, as the report is dereferenced. Rows may still be added
    // between the two calls, because the data set is shared by pointer.
    engine::Document generate() {
        test::MetricsDevice device;
        return engine::generate(*report, device.device());
    }
};

// The box is 400 x 200, the same 2:1 shape as the 40 x 20 pictures of encoded(), so stretching
// does not distort them.
const char* kBlob = R"({"name": "Photo", "kind": "TQRImage", "field": "photo", "fit": "stretch", "x": 0, "y": 0, "w": 400, "h": 200})";
// Starts at x 500, clear of the Photo box that ends at 400, so both can be checked in one row. The
// field's value is looked up inside "photos".
const char* kFile = R"({"name": "Scan", "kind": "TQRImage", "field": "file", "folder": "photos", "fit": "stretch", "x": 500, "y": 0, "w": 400, "h": 200})";

TEST(FieldPicture, EachRowShowsItsOwnAndANullNone) {
    Photos p;
    p.write(QStringLiteral("photos/a.jpg"), encoded(Qt::blue, "JPEG"));
    p.write(QStringLiteral("photos/b.png"), encoded(Qt::green, "PNG"));
    // Kept in a variable because rows 1 and 4 must hold identical bytes for the sharing check
    // below.
    const QByteArray red = encoded(Qt::red, "PNG");
    p.master.appendRow({1, red, QStringLiteral("a.jpg")});
    p.master.appendRow({2, QVariant(), QStringLiteral("b.png")});
    p.master.appendRow({3, encoded(Qt::yellow, "JPEG"), QVariant()});
    p.master.appendRow({4, red, QStringLiteral("a.jpg")});
    p.load(QStringLiteral("%1, %2").arg(QString::fromUtf8(kBlob), QString::fromUtf8(kFile)));
    const engine::Document doc = p.generate();
    // Four bands of 300 take 1200 of the page's 2000, so a single page holds them all.
    ASSERT_EQ(doc.pageCount(), 1);
    const auto photos = test::itemsOf(doc.pages[0], QStringLiteral("Photo"), engine::ItemKind::Picture);
    const auto scans = test::itemsOf(doc.pages[0], QStringLiteral("Scan"), engine::ItemKind::Picture);
    ASSERT_EQ(photos.size(), 3u);  // row 2's is NULL
    ASSERT_EQ(scans.size(), 3u);   // row 3's is NULL
    // A NULL makes no item, so the lists do not line up with the rows: photos[1] is row 3, whose
    // band starts at 2 * 300 = 600, and scans[1] is row 2, at 300.
    EXPECT_NEAR(photos[1]->y, 600, 0.01);
    EXPECT_NEAR(scans[1]->y, 300, 0.01);
    // The same bytes or file once: rows 1 and 4 share their pictures.
    EXPECT_EQ(photos[0]->picture, photos[2]->picture);
    EXPECT_EQ(scans[0]->picture, scans[2]->picture);
    // Red and yellow from the field, blue and green from the files; without sharing there would be
    // six.
    EXPECT_EQ(doc.pictures.size(), 4u);
    auto colourOf = [&](const engine::Item* item) {
        // An item holds an index into the document's pictures, not the picture itself. Pixel (20,
        // 10) is the middle of a 40 x 20 picture.
        return doc.pictures[size_t(item->picture)].pixelColor(20, 10).name();
    };
    EXPECT_EQ(colourOf(photos[0]), QStringLiteral("#ff0000"));
    EXPECT_EQ(colourOf(scans[1]), QStringLiteral("#00ff00"));

    // Printed: each row's colour in its box.
    const QString pdf = p.dir.filePath(QStringLiteral("photos.pdf"));
    {
        // The file lives in a block of its own, so it is flushed and closed before pdftoppm opens
        // it.
        QFile out(pdf);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        render::writePdf(doc, out, QStringLiteral("photos"));
    }
    // 254 dpi is 10 pixels per millimetre, so one layout unit, a tenth of a millimetre, is one
    // pixel and layout coordinates can be used on the image directly. With -singlefile the output
    // is page.png, without a page number.
    test::toolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"),
                                                  QStringLiteral("-singlefile"), pdf, p.dir.filePath(QStringLiteral("page"))});
    const QImage page(p.dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());
    // The middle of each box: x is 200 for Photo and 500 + 200 for Scan, y is 100 below the band's
    // top, so 400 in row 2 and 700 in row 3.
    EXPECT_EQ(page.pixelColor(200, 100).name(), QStringLiteral("#ff0000"));
    EXPECT_EQ(page.pixelColor(200, 400).name(), QStringLiteral("#ffffff"));  // row 2: none
    EXPECT_EQ(page.pixelColor(700, 400).name(), QStringLiteral("#00ff00"));
    const QColor jpeg = page.pixelColor(200, 700);  // a JPEG's yellow, near enough
    EXPECT_GT(jpeg.red(), 200);
    EXPECT_GT(jpeg.green(), 200);
    EXPECT_LT(jpeg.blue(), 60);
}

// A camera's picture is kept at what its box prints at 300 dpi (400 x 200 tenths: 473 x 237
// pixels), in proportion or, stretched, to the box's shape.
TEST(FieldPicture, LargePicturesAreKeptAtTheBoxsPrintSize) {
    Photos p;
    // A 4:1 picture for 2:1 boxes, so keeping the proportion and stretching give different
    // heights.
    p.master.appendRow({1, encoded(Qt::red, "PNG", {4000, 1000}), QVariant()});
    p.load(QStringLiteral(R"({"name": "Photo", "kind": "TQRImage", "field": "photo", "x": 0, "y": 0, "w": 400, "h": 200},
        {"name": "Stretched", "kind": "TQRImage", "field": "photo", "fit": "stretch", "x": 500, "y": 0, "w": 400, "h": 200})"));
    const engine::Document doc = p.generate();
    const auto photo = test::itemsOf(doc.pages[0], QStringLiteral("Photo"), engine::ItemKind::Picture);
    const auto stretched = test::itemsOf(doc.pages[0], QStringLiteral("Stretched"), engine::ItemKind::Picture);
    ASSERT_EQ(photo.size(), 1u);
    ASSERT_EQ(stretched.size(), 1u);
    const QImage& kept = doc.pictures[size_t(photo[0]->picture)];
    // The width limits it: 473 pixels across, and a quarter of that, 118, down.
    EXPECT_EQ(kept.size(), QSize(473, 118));
    // The drawn height follows the same proportion: 400 / 4 = 100 of the box's 200.
    EXPECT_NEAR(photo[0]->h, 100, 0.5) << "drawn in proportion, centred";
    // Both controls show the same bytes, yet each has a stored picture of its own size.
    EXPECT_EQ(doc.pictures[size_t(stretched[0]->picture)].size(), QSize(473, 237));
    EXPECT_NEAR(stretched[0]->h, 200, 0.01);
}

// A bad picture in one row ends the print naming the control, the row and what is wrong; the
// rows before it stand.
struct RowFault {
    const char* name;
    // Appends the faulty row 2 after the good row 1, and could also write files; it runs before
    // load().
    std::function<void(Photos&)> setup;
    const char* message;  // the whole message, {dir} for the layout's folder
};

class FieldPictureFaults : public ::testing::TestWithParam<RowFault> {};

TEST_P(FieldPictureFaults, AreThatRowsError) {
    const RowFault& c = GetParam();
    Photos p;
    p.write(QStringLiteral("photos/ok.png"), encoded(Qt::red, "PNG"));
    p.master.appendRow({1, encoded(Qt::red, "PNG"), QStringLiteral("ok.png")});
    // The good row is already in place, so the fault is row 2's, the number that the messages
    // name.
    c.setup(p);
    p.load(QStringLiteral("%1, %2").arg(QString::fromUtf8(kBlob), QString::fromUtf8(kFile)));
    try {
        p.generate();
        FAIL() << "printed";
    } catch (const engine::GenerationError& e) {
        QString expected = QString::fromUtf8(c.message);
        // The message holds the folder's resolved path. Where the temporary folder is reached
        // through a symbolic link, the plain path would not match.
        expected.replace(QStringLiteral("{dir}"), QFileInfo(p.dir.path()).canonicalFilePath());
        // The system's own reason for a file it cannot read is in the locale's words.
        if (expected.endsWith(QStringLiteral("无法读取:")))
            EXPECT_TRUE(e.message().startsWith(expected)) << e.what();
        else
            EXPECT_EQ(e.message().toStdString(), expected.toStdString());
        // The exception carries the document as far as it got. This has to be an ASSERT, since the
        // next line reads the first page.
        ASSERT_GE(e.document().pageCount(), 1);
        // Exactly one Photo: row 1's is kept and row 2 adds none, because its field is either bad
        // or NULL.
        EXPECT_EQ(test::itemsOf(e.document().pages[0], QStringLiteral("Photo"), engine::ItemKind::Picture).size(), 1u);
    }
}

// Bad bytes are reported for Photo, bad paths for Scan. The first 60 bytes of a PNG keep its
// signature, so it is called a damaged PNG, while plain text is no picture at all.
// "../photos.layout" names a file that exists, as load() has just written it, so the refusal has
// to come from the path and not from a failed read.
const RowFault kRowFaults[] = {
    {"TextInABlob", [](Photos& p) { p.master.appendRow({2, QByteArray("not a picture"), QVariant()}); },
     "报表 R 的图片控件 Photo 不能显示第 2 行字段 photo 的图片:图片数据(13 字节)不是 PNG 或 JPEG 图片"},
    {"CutPng",
     [](Photos& p) {
         p.master.appendRow({2, encoded(Qt::red, "PNG").left(60), QVariant()});
     },
     "报表 R 的图片控件 Photo 不能显示第 2 行字段 photo 的图片:图片数据(60 字节)是损坏或不完整的 PNG 图片"},
    {"MissingFile", [](Photos& p) { p.master.appendRow({2, QVariant(), QStringLiteral("gone.png")}); },
     "报表 R 的图片控件 Scan 不能显示第 2 行字段 file 的图片:图片文件“{dir}/photos/gone.png”无法读取:"},
    {"PathOutOfTheFolder", [](Photos& p) { p.master.appendRow({2, QVariant(), QStringLiteral("../photos.layout")}); },
     "报表 R 的图片控件 Scan 不能显示第 2 行字段 file 的图片:图片路径“../photos.layout”应为布局文件所在文件夹下的相对路径(不含“..”)"},
    {"AbsolutePath", [](Photos& p) { p.master.appendRow({2, QVariant(), QStringLiteral("/etc/passwd")}); },
     "报表 R 的图片控件 Scan 不能显示第 2 行字段 file 的图片:图片路径“/etc/passwd”应为布局文件所在文件夹下的相对路径(不含“..”)"},
};

INSTANTIATE_TEST_SUITE_P(Engine, FieldPictureFaults, ::testing::ValuesIn(kRowFaults),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A control the layout reader must refuse, with the layout version it is read under, since the
// "field" key is allowed only from version 2.
struct KeyCase {
    const char* name;
    int version;
    const char* control;
    const char* message;  // after "报表布局 {dir}/photos.layout 无效:"
};

class FieldPictureKeys : public ::testing::TestWithParam<KeyCase> {};

// No rows are added and nothing is generated: reading the layout must already throw.
TEST_P(FieldPictureKeys, MisusesAreRefusedWithTheirPath) {
    const KeyCase& c = GetParam();
    Photos p;
    try {
        p.load(QString::fromUtf8(c.control), c.version);
        FAIL() << "accepted";
    } catch (const Error& e) {
        // Only a part is compared, as the message begins with the temporary folder's path. An
        // expected text may therefore stop early, as FolderNotThere does before the path it would
        // name.
        EXPECT_TRUE(e.message().contains(QStringLiteral("/photos.layout 无效:") + QString::fromUtf8(c.message)))
            << e.what();
    }
}

// Every control has a valid name, kind and box, so the key named in the message is the one thing
// wrong. "scans" is never created, unlike "photos", which the FolderOnAText case can name and
// still be refused for its kind.
const KeyCase kKeyCases[] = {
    {"FieldNeedsVersion2", 1, R"({"name": "P", "kind": "TQRImage", "field": "photo", "x": 0, "y": 0, "w": 1, "h": 1})",
     "$.bands[0].controls[0].field 图片控件的字段需要 \"version\": 2"},
    {"PictureAndField", 2,
     R"({"name": "P", "kind": "TQRImage", "field": "photo", "picture": "a.png", "x": 0, "y": 0, "w": 1, "h": 1})",
     "$.bands[0].controls[0].picture 不能与 field 一同给出"},
    {"NeitherPictureNorField", 2, R"({"name": "P", "kind": "TQRImage", "x": 0, "y": 0, "w": 1, "h": 1})",
     "$.bands[0].controls[0].picture 缺少(或给出 field)"},
    {"FolderWithoutField", 2,
     R"({"name": "P", "kind": "TQRImage", "picture": "a.png", "folder": "photos", "x": 0, "y": 0, "w": 1, "h": 1})",
     "$.bands[0].controls[0].folder 只与 field 一同使用"},
    {"FolderOutside", 2,
     R"({"name": "P", "kind": "TQRImage", "field": "file", "folder": "../x", "x": 0, "y": 0, "w": 1, "h": 1})",
     "$.bands[0].controls[0].folder 图片文件夹“../x”应为布局文件所在文件夹下的相对路径(不含“..”)"},
    {"FolderNotThere", 2,
     R"({"name": "P", "kind": "TQRImage", "field": "file", "folder": "scans", "x": 0, "y": 0, "w": 1, "h": 1})",
     "$.bands[0].controls[0].folder 图片文件夹“"},
    {"FolderOnAText", 2, R"({"name": "T", "kind": "TQRText", "text": "a", "folder": "photos", "x": 0, "y": 0, "w": 1, "h": 1})",
     "$.bands[0].controls[0].folder 只用于 TQRImage 控件"},
    {"MaskOnAPicture", 2,
     R"({"name": "P", "kind": "TQRImage", "field": "photo", "mask": "0.00", "x": 0, "y": 0, "w": 1, "h": 1})",
     "$.bands[0].controls[0].mask 不用于 TQRImage 控件"},
};

INSTANTIATE_TEST_SUITE_P(Engine, FieldPictureKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A field the data set lacks is the template's fault, said at the start of the print.
TEST(FieldPicture, AMissingFieldIsSaidAtTheStart) {
    Photos p;
    // Both picture columns are NULL, so no row can cause a picture error and the missing field is
    // the only fault.
    p.master.appendRow({1, QVariant(), QVariant()});
    // Stands outside the try: the layout itself is valid, and an exception here would fail the
    // test. The data set's column is "photo", so "picture" is found missing only by generate().
    p.load(QStringLiteral(R"({"name": "P", "kind": "TQRImage", "field": "picture", "x": 0, "y": 0, "w": 1, "h": 1})"));
    try {
        p.generate();
        FAIL() << "printed";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("picture"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("P"))) << e.what();
    }
}

}  // namespace
