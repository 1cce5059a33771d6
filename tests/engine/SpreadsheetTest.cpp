// SPDX-License-Identifier: Apache-2.0
// A report of several pages as a sheet: the page headers once, no page footers, a group header
// once per group though the pages repeat it, controls that line up in one column, a band with
// controls at two heights as two rows, and the texts typed (written as CSV to read them back).
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "EngineTestSupport.h"
#include "app/Error.h"
#include "data/MemoryDataSet.h"
#include "engine/Generation.h"
#include "engine/LayoutFile.h"
#include "engine/Report.h"
#include "render/Spreadsheet.h"

using namespace ostrivan;
using data::FieldKind;

namespace {

const char* kLayout = R"({"format": "ostrivan-report-layout", "version": 2,
    "report": {"name": "R", "dataSet": "M", "paper": {"width": 1000, "length": 700},
               "margins": {"top": 0, "bottom": 0, "left": 0, "right": 0},
               "totals": [{"name": "Hours", "function": "sum", "value": "hours", "over": "Dept"}]},
    "bands": [
      {"name": "Head", "kind": "pageHeader", "height": 100, "controls": [
        {"name": "Title", "kind": "TQRLabel", "caption": "清单", "x": 0, "y": 0, "w": 600, "h": 40},
        {"name": "HId", "kind": "TQRLabel", "caption": "工单号", "x": 0, "y": 50, "w": 200, "h": 40},
        {"name": "HHours", "kind": "TQRLabel", "caption": "工时", "x": 700, "y": 50, "w": 300, "h": 40, "alignment": "right"}]},
      {"name": "Dept", "kind": "groupHeader", "groupBy": "dept", "repeatOnNewPage": true, "height": 50, "controls": [
        {"name": "DeptName", "kind": "TQRDBText", "field": "dept", "x": 0, "y": 5, "w": 400, "h": 40}]},
      {"name": "Row", "kind": "detail", "height": 50, "controls": [
        {"name": "Id", "kind": "TQRDBText", "field": "id", "x": 5, "y": 5, "w": 200, "h": 40},
        {"name": "Day", "kind": "TQRDBText", "field": "day", "mask": "yyyy-mm-dd", "x": 300, "y": 5, "w": 300, "h": 40},
        {"name": "RowHours", "kind": "TQRDBText", "field": "hours", "mask": "#,##0.00", "x": 750, "y": 5, "w": 250, "h": 40, "alignment": "right"}]},
      {"name": "DeptFoot", "kind": "groupFooter", "group": "Dept", "height": 50, "controls": [
        {"name": "Sum", "kind": "TQRText", "text": "{=format(#Hours, '#,##0.00')}", "x": 600, "y": 5, "w": 400, "h": 40, "alignment": "right"}]},
      {"name": "Foot", "kind": "pageFooter", "height": 50, "controls": [
        {"name": "PageNo", "kind": "TQRText", "text": "第 {@PageNumber} 页", "x": 0, "y": 5, "w": 1000, "h": 40, "alignment": "center"}]}]})";

TEST(Spreadsheet, RowsColumnsAndTypesOfAReportOfSeveralPages) {
    data::MemoryDataSet master{{{QStringLiteral("dept"), FieldKind::Text},
                                {QStringLiteral("id"), FieldKind::Text},
                                {QStringLiteral("day"), FieldKind::DateTime},
                                {QStringLiteral("hours"), FieldKind::Decimal}},
                               {}};
    // Two departments; the first runs onto the second page (a page holds its header, the group
    // header, repeated there, and ten rows).
    double first = 0;
    for (int i = 0; i < 16; ++i) {
        const double hours = 100.25 * (i + 1);
        if (i < 14) first += hours;
        master.appendRow({i < 14 ? QStringLiteral("动力车间") : QStringLiteral("装配车间"),
                          i == 3 ? QStringLiteral("0042") : QString::number(1000 + i),
                          QDateTime(QDate(2024, 3, 1 + i), QTime(0, 0), Qt::UTC), QString::number(hours, 'f', 2)});
    }
    auto report = engine::readLayout(QByteArray(kLayout), QStringLiteral("sheet.layout"));
    report->setDataSet(QStringLiteral("M"), &master);
    test::MetricsDevice device;
    const engine::Document doc = engine::generate(*report, device.device());
    ASSERT_EQ(doc.pageCount(), 2);
    int headers = 0;
    for (const engine::PlacedBand& b : doc.pages[1].bands) headers += b.name == u"Dept" ? 1 : 0;
    ASSERT_EQ(headers, 2) << "page 2 repeats the first department's header and opens the second";

    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("sheet.csv"));
    render::writeSpreadsheet(render::SheetFormat::Csv, csv, render::sheetLayout(*report), doc, QStringLiteral("清单"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Columns: A the left edges at 0 (title, headings, department), B the day, C the right edges
    // at 1000 (hours and the sums); the id at 5 lines up with the left edge at 0.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("清单,,"));
    EXPECT_EQ(lines[1], QStringLiteral("工单号,,工时"));
    EXPECT_EQ(lines[2], QStringLiteral("动力车间,,"));
    EXPECT_EQ(lines[3], QStringLiteral("1000,2024-03-01,100.25"));
    EXPECT_EQ(lines.count(QStringLiteral("工单号,,工时")), 1) << "the page header once";
    EXPECT_EQ(lines.count(QStringLiteral("动力车间,,")), 1) << "a group header once, though its pages repeat it";
    EXPECT_EQ(lines.count(QStringLiteral("装配车间,,")), 1);
    for (const QString& line : lines) EXPECT_FALSE(line.contains(QStringLiteral("页"))) << "no page footer";
    EXPECT_TRUE(lines.contains(QStringLiteral("0042,2024-03-04,401.00"))) << "an id with a leading zero stays text";
    // The hours add up to the footer's sum; numbers in the CSV have no grouping.
    double cells = 0;
    int rows = 0;
    for (const QString& line : lines) {
        const QStringList f = line.split(u',');
        if (f.size() == 3 && f[1].startsWith(QStringLiteral("2024-"))) {
            ++rows;
            if (rows <= 14) cells += f[2].toDouble();
        }
    }
    EXPECT_EQ(rows, 16);
    EXPECT_TRUE(lines.contains(QStringLiteral(",,%1").arg(first, 0, 'f', 2))) << "the first department's sum";
    EXPECT_NEAR(cells, first, 0.001);
}

// A file that cannot be made is an error naming it; a file already there is left as it was.
TEST(Spreadsheet, AFailedWriteLeavesTheFileThere) {
    data::MemoryDataSet master{{{QStringLiteral("dept"), FieldKind::Text}, {QStringLiteral("id"), FieldKind::Text},
                                {QStringLiteral("day"), FieldKind::DateTime}, {QStringLiteral("hours"), FieldKind::Decimal}},
                               {}};
    master.appendRow({QStringLiteral("A"), QStringLiteral("1"), QVariant(), QStringLiteral("1.00")});
    auto report = engine::readLayout(QByteArray(kLayout), QStringLiteral("sheet.layout"));
    report->setDataSet(QStringLiteral("M"), &master);
    test::MetricsDevice device;
    const engine::Document doc = engine::generate(*report, device.device());
    QTemporaryDir dir;
    for (const QString& name : {QStringLiteral("missing/x.xlsx"), QStringLiteral("missing/x.csv")}) {
        const QString path = dir.filePath(name);
        try {
            render::writeSpreadsheet(*render::sheetFormatOf(path), path, render::sheetLayout(*report), doc, QString());
            ADD_FAILURE() << "written";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("无法写入电子表格文件 ") + path)) << e.what();
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

}  // namespace
