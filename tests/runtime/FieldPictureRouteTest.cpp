// SPDX-License-Identifier: Apache-2.0
// Pictures from a database's BLOB column through the template route, on every database it
// reaches: each order's photo in its row of the PDF, a NULL none, a damaged one that row's error.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include "../dispatchlist/PrintRunSupport.h"
#include "ReportTables.h"
#include "TemplateDatabase.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "runtime/Application.h"
#include "runtime/Report.h"
#include "runtime/TemplateCheck.h"

using namespace ostrivan;
using runtime::Ref;
using runtime::Variant;
using test::Backend;

namespace {

// A small one-coloured picture encoded in memory. The same colour gives the same bytes, which the
// test for shared images relies on.
QByteArray png(QColor colour) {
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&out, "PNG"));
    return bytes;
}

// Standard output of a poppler tool; the test fails when it does not finish or fails.
QString toolOutput(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // Also false when the program cannot be started. The checks do not leave the function, so the
    // caller still gets whatever output there is.
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A table of the test's own beside the host's four: order id, photo.
QStringList photoTable(Backend backend, const std::vector<std::pair<int, QByteArray>>& rows) {
    // Both PostgreSQL backends take the same SQL; SQLite alone needs its own column type and its
    // own form of binary literal.
    const bool sqlite = backend == Backend::Sqlite;
    QStringList sql{sqlite ? QStringLiteral("CREATE TABLE prjphoto (maintain_id INTEGER, photo BLOB)")
                           : QStringLiteral("CREATE TABLE prjphoto (maintain_id INTEGER, photo BYTEA)")};
    for (const auto& [id, bytes] : rows) {
        // Tests for null and not for empty: QByteArray() becomes NULL, while an empty but non-null
        // array would be stored as a value of length zero. The bytes FF D8 become X'ffd8' in
        // SQLite.
        const QString value = bytes.isNull() ? QStringLiteral("NULL")
                              : sqlite       ? QStringLiteral("X'%1'").arg(QString::fromLatin1(bytes.toHex()))
                                             : QStringLiteral("decode('%1', 'hex')").arg(QString::fromLatin1(bytes.toHex()));
        sql << QStringLiteral("INSERT INTO prjphoto VALUES (%1, %2)").arg(id).arg(value);
    }
    return sql;
}

// With no margins the controls' positions are positions on the page, and rows of 300 start at 0,
// 300, 600 and 900, so five fit on a length of 1600. TheCheckNamesFieldsOfTheWrongKind replaces
// pieces of this text literally, so a change to the SELECT or to the Photo control has to be made
// there too.
const char* kTemplate = R"({"format": "ostrivan-report-template", "version": 2,
  "parameters": [{"name": "MaintainId", "kind": "number"}],
  "tables": [{"name": "命令", "sql": "SELECT p.maintain_id, p.photo FROM prjphoto p WHERE p.maintain_id >= ? ORDER BY p.maintain_id",
              "parameters": ["MaintainId"]}],
  "layout": {"format": "ostrivan-report-layout", "version": 2,
    "report": {"name": "Photos", "dataSet": "命令", "paper": {"width": 1000, "length": 1600},
               "margins": {"top": 0, "bottom": 0, "left": 0, "right": 0}},
    "bands": [{"name": "Row", "kind": "detail", "height": 300, "controls": [
      {"name": "Id", "kind": "TQRDBText", "field": "maintain_id", "x": 0, "y": 0, "w": 300, "h": 60},
      {"name": "Photo", "kind": "TQRImage", "field": "photo", "fit": "stretch", "x": 400, "y": 0, "w": 500, "h": 250}]}]}})";

// Runs each test once per backend. print() does a whole run with a fresh database and template
// file, and the tests then look at the PDF or at the returned status.
class FieldPictureRoute : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        ensureApplication();
        // SQLite needs no server. A fatal failure here keeps the test body from running, so a
        // missing server shows up as a failure and not as a pass.
        if (GetParam() != Backend::Sqlite && test::serviceSetting("postgres", "PORT").isEmpty())
            GTEST_FAIL() << "the test PostgreSQL server is not running (fixture postgres)";
    }
    // The template over `rows` printed into a PDF; its status.
    runtime::Status print(const std::vector<std::pair<int, QByteArray>>& rows, const QString& pdf) {
        // Declared before the report, so it is destroyed after it and the tables stay reachable
        // through the printing.
        test::TemplateDatabase db(GetParam(), {});
        EXPECT_TRUE(db.ready()) << db.failure().toStdString();
        const QString failed = db.run(photoTable(GetParam(), rows));
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
        const QString path = dir.filePath(QStringLiteral("photos.rpt"));
        test::writeFile(path, QByteArray(kTemplate));
        // Directs the output into `pdf` and holds until print() returns.
        test::ScopedEnv printer("OSTRIVAN_PRINTER", pdf.toUtf8());
        Ref<runtime::Report> report;
        const runtime::Status opened = runtime::Application::runningOrNew()->OpenReport(path, &report);
        EXPECT_TRUE(opened.succeeded()) << opened.description().toStdString();
        // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a
        // value, so a failed opening has to return here before the report is dereferenced.
        if (!opened.succeeded()) return opened;
        EXPECT_TRUE(test::pointTablesAt(*report, db.dataLinkFile()));
        // 1001 is the lowest id the tests insert, so the query's `>=` keeps all the rows.
        EXPECT_TRUE(test::setParameterField(*report, 1, Variant(1001), 7));
        return report->PrintOut(false, 1, false, 1, 1);
    }
    // gtest builds a new fixture for each test, so the fixed file names below do not collide
    // between tests or backends.
    QTemporaryDir dir;
};

TEST_P(FieldPictureRoute, EachOrdersPhotoPrintsInItsRow) {
    const QString pdf = dir.filePath(QStringLiteral("photos.pdf"));
    // Red, NULL, blue and red again: the gap shows that a missing photo does not shift the later
    // ones, and the repeat tests the sharing of images.
    const runtime::Status printed =
        print({{1001, png(Qt::red)}, {1002, QByteArray()}, {1003, png(Qt::blue)}, {1004, png(Qt::red)}}, pdf);
    ASSERT_TRUE(printed.succeeded()) << printed.description().toStdString();
    // With -singlefile the tool adds no page number to the name, so the output is exactly
    // page.png.
    toolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"),
                                                  QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
    const QImage page(dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());
    // 254 dpi: a pixel a tenth of a millimetre; rows 300 apart, the photo at x 400..900, y 0..250.
    EXPECT_EQ(page.pixelColor(650, 125).name(), QStringLiteral("#ff0000"));
    // Samples are taken at the photo's centre: x is (400 + 900) / 2 = 650, y is 125 plus 300 for
    // each row before, here 425. White paper means nothing was drawn.
    EXPECT_EQ(page.pixelColor(650, 425).name(), QStringLiteral("#ffffff"));  // 1002: NULL
    EXPECT_EQ(page.pixelColor(650, 725).name(), QStringLiteral("#0000ff"));
    EXPECT_EQ(page.pixelColor(650, 1025).name(), QStringLiteral("#ff0000"));
    // Three photos drawn, the same one twice: two images in the file (pdfimages' object column).
    const QStringList images = toolOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                   .split(u'\n', Qt::SkipEmptyParts);
    // pdfimages prints two heading lines and then one line for each drawn image.
    ASSERT_EQ(images.size(), 2 + 3) << images.join(u'\n').toStdString();
    QSet<QString> objects;
    // Starts after the headings. Sections count from 0 and runs of spaces are skipped, so 10 is
    // the eleventh column; the set folds the equal object numbers of orders 1001 and 1004 into
    // one.
    for (qsizetype i = 2; i < images.size(); ++i) objects.insert(images[i].section(u' ', 10, 10, QString::SectionSkipEmpty));
    EXPECT_EQ(objects.size(), 2) << images.join(u'\n').toStdString();
}

TEST_P(FieldPictureRoute, ADamagedPhotoIsItsRowsError) {
    const QString pdf = dir.filePath(QStringLiteral("photos.pdf"));
    // Forty bytes keep the PNG signature (8) and the header chunk (25), so the data is still
    // recognised as PNG but breaks off before the picture is complete.
    const runtime::Status printed = print({{1001, png(Qt::red)}, {1002, png(Qt::blue).left(40)}}, pdf);
    ASSERT_TRUE(printed.isFailed());
    // The message counts rows by position, so order 1002 is row 2, and gives the size of the cut
    // data, 40 bytes.
    EXPECT_TRUE(printed.description().contains(
        QStringLiteral("报表 Photos 的图片控件 Photo 不能显示第 2 行字段 photo 的图片:图片数据(40 字节)是损坏或不完整的 PNG 图片")))
        << printed.description().toStdString();
}

// The designer's check knows the columns: a picture's field that is no binary data (and has no
// folder to be a path in), and a date in an EAN-13, are problems before anything prints.
TEST_P(FieldPictureRoute, TheCheckNamesFieldsOfTheWrongKind) {
    // Sets up the database itself instead of calling print(), since the problems have to be found
    // without a print run.
    test::TemplateDatabase db(GetParam(), {});
    ASSERT_TRUE(db.ready()) << db.failure().toStdString();
    ASSERT_TRUE(db.run(photoTable(GetParam(), {{1001, png(Qt::red)}})).isEmpty());
    QByteArray json(kTemplate);
    // Brings a date column into the result for the barcode. A replace that finds no match changes
    // nothing, and the expected problems would then be missing below.
    json.replace("SELECT p.maintain_id, p.photo FROM prjphoto p",
                 "SELECT p.maintain_id, p.photo, m.begin_dt FROM prjphoto p JOIN prjmaintain m ON m.id = p.maintain_id");
    // The new controls follow Id and Photo, which makes them controls[2] and controls[3] in the
    // expected paths.
    json.replace(R"("fit": "stretch", "x": 400, "y": 0, "w": 500, "h": 250})",
                 R"("fit": "stretch", "x": 400, "y": 0, "w": 500, "h": 250},
      {"name": "ById", "kind": "TQRImage", "field": "maintain_id", "x": 0, "y": 100, "w": 100, "h": 100},
      {"name": "Code", "kind": "TQRBarcode", "symbology": "ean13", "text": "{begin_dt}", "x": 0, "y": 200, "w": 300, "h": 90})");
    const QString path = dir.filePath(QStringLiteral("check.rpt"));
    test::writeFile(path, json);
    Ref<runtime::Report> report;
    ASSERT_TRUE(runtime::Application::runningOrNew()->OpenReport(path, &report).succeeded());
    // Must come before the check, which judges the fields by the column types this database
    // reports.
    ASSERT_TRUE(test::pointTablesAt(*report, db.dataLinkFile()));
    QStringList lines;
    for (const runtime::TemplateProblem& p : runtime::checkTemplate(*report)) lines << p.line();
    // Compares the whole list, so the correct Photo control must not be reported, and the problems
    // must come in the order of the controls.
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("$.layout.bands[0].controls[2].field: 字段“maintain_id”是整数,图片控件要的是 PNG 或 JPEG "
                                        "数据(若它是图片文件的路径,给出 folder)"),
                         QStringLiteral("$.layout.bands[0].controls[3].text: 字段“begin_dt”是日期,不能编成 EAN-13(它只能是数字)")}));
}

// Without this the parameterised tests above would have no backend to run on.
INSTANTIATE_TEST_SUITE_P(On, FieldPictureRoute, ::testing::Values(Backend::Sqlite, Backend::Postgres, Backend::PostgresOdbc),
                         test::backendName);

}  // namespace
