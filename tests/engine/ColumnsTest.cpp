// SPDX-License-Identifier: Apache-2.0
// Several columns: rows down each column then the next, or across line by line; group headers,
// footers and summaries over the full width; a grown row continues in the next column.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "app/Error.h"
#include "data/MemoryDataSet.h"
#include "engine/Generation.h"
#include "engine/LayoutFile.h"
#include "engine/Report.h"

using namespace ostrivan;
using data::FieldKind;

namespace {

// Paper 1000 wide with margins of 100 left and right (800 printable), 3 columns with a gap of 40:
// columns 240 wide at x 100, 380, 660. The body runs from 10 to 210 (paper 220).
struct Columns {
    std::unique_ptr<engine::Report> report;
    data::MemoryDataSet master{{{QStringLiteral("dept"), FieldKind::Text}, {QStringLiteral("name"), FieldKind::Text}}, {}};
    Columns(const QString& flow, const QString& bands, const QStringList& rows) {
        const QString json = QStringLiteral(R"({"format": "ostrivan-report-layout", "version": 2,
            "report": {"name": "R", "dataSet": "M", "paper": {"width": 1000, "length": 220}, "columns": 3,
                       "columnGap": 40, "columnFlow": "%1",
                       "margins": {"top": 10, "bottom": 10, "left": 100, "right": 100}},
            "bands": [%2]})")
                                 .arg(flow, bands);
        report = engine::readLayout(json.toUtf8(), QStringLiteral("columns.layout"));
        report->setDataSet(QStringLiteral("M"), &master);
        for (const QString& r : rows) master.appendRow({r.section(u'/', 0, 0), r.section(u'/', 1, 1)});
    }
    engine::Document generate() {
        test::MetricsDevice device;
        return engine::generate(*report, device.device());
    }
};

const char* kLabel = R"({"name": "Label", "kind": "detail", "height": 50, "frame": "all", "controls": [
    {"name": "Name", "kind": "TQRDBText", "field": "name", "x": 10, "y": 5, "w": 220, "h": 40}]})";
const char* kGroups = R"({"name": "Dept", "kind": "groupHeader", "groupBy": "dept", "height": 30, "controls": [
    {"name": "DeptName", "kind": "TQRText", "text": "{dept}", "x": 0, "y": 0, "w": 800, "h": 30}]},
  %1,
  {"name": "DeptFoot", "kind": "groupFooter", "group": "Dept", "height": 20},
  {"name": "Total", "kind": "summary", "height": 20})";

// Each row's name with the column (x of its text) and the page it printed on: "a@100:p1".
QStringList cells(const engine::Document& doc) {
    QStringList out;
    for (size_t p = 0; p < doc.pages.size(); ++p)
        for (const engine::Item* item : test::itemsOf(doc.pages[p], QStringLiteral("Name"), engine::ItemKind::Text))
            out << QStringLiteral("%1@%2/%3:p%4")
                       .arg(item->text->lines[0].text)
                       .arg(int(item->x - 10))
                       .arg(int(item->y - 5))
                       .arg(p + 1);
    return out;
}

QStringList names(int n, const QString& dept = QStringLiteral("A")) {
    QStringList list;
    for (int i = 0; i < n; ++i) list << QStringLiteral("%1/%2%3").arg(dept).arg(dept.toLower()).arg(i + 1);
    return list;
}

TEST(Columns, RowsRunDownEachColumnThenTheNextThenThePage) {
    Columns layout(QStringLiteral("down"), QString::fromUtf8(kLabel), names(14));
    const engine::Document doc = layout.generate();
    // Four labels a column, three columns a page.
    EXPECT_EQ(cells(doc).join(u' ').toStdString(),
              "a1@100/10:p1 a2@100/60:p1 a3@100/110:p1 a4@100/160:p1 a5@380/10:p1 a6@380/60:p1 a7@380/110:p1 "
              "a8@380/160:p1 a9@660/10:p1 a10@660/60:p1 a11@660/110:p1 a12@660/160:p1 a13@100/10:p2 a14@100/60:p2");
    // Each label's frame is its column's width.
    const std::vector<const engine::Item*> frame = test::itemsOf(doc.pages[0], QStringLiteral("Label"), engine::ItemKind::Fill);
    ASSERT_FALSE(frame.empty());
    EXPECT_NEAR(frame[0]->x, 100, 0.01);
    EXPECT_NEAR(frame[0]->w, 240, 0.01);
    EXPECT_NEAR(frame[frame.size() - 1]->x + frame[frame.size() - 1]->w, 660 + 240, 0.01);
}

TEST(Columns, AcrossFillsALineOfCellsBeforeTheNext) {
    Columns layout(QStringLiteral("across"), QString::fromUtf8(kLabel), names(14));
    const engine::Document doc = layout.generate();
    EXPECT_EQ(cells(doc).join(u' ').toStdString(),
              "a1@100/10:p1 a2@380/10:p1 a3@660/10:p1 a4@100/60:p1 a5@380/60:p1 a6@660/60:p1 a7@100/110:p1 "
              "a8@380/110:p1 a9@660/110:p1 a10@100/160:p1 a11@380/160:p1 a12@660/160:p1 a13@100/10:p2 a14@380/10:p2");
}

TEST(Columns, GroupHeadersFootersAndSummariesSpanTheWidthBelowTheColumns) {
    for (const char* flow : {"down", "across"}) {
        SCOPED_TRACE(flow);
        Columns layout(QString::fromUtf8(flow), QString::fromUtf8(kGroups).arg(QString::fromUtf8(kLabel)),
                       names(2, QStringLiteral("A")) + names(1, QStringLiteral("B")));
        const engine::Document doc = layout.generate();
        // Down: a2 goes below a1; across: beside it. Either way the footer starts below the lowest
        // label, and the next header below that, at the left margin and the full width (down, B's
        // header and first label no longer fit on page 1).
        const bool down = QByteArray(flow) == "down";
        EXPECT_EQ(test::bandSequence(doc).toStdString(),
                  down ? "1:Dept@10 Label@40 Label@90 DeptFoot@140 | 2:Dept@10 Label@40 DeptFoot@90 Total@110"
                       : "1:Dept@10 Label@40 Label@40 DeptFoot@90 Dept@110 Label@140 DeptFoot@190 | 2:Total@10");
        const std::vector<const engine::Item*> headers =
            test::itemsOf(doc.pages[0], QStringLiteral("DeptName"), engine::ItemKind::Text);
        ASSERT_FALSE(headers.empty());
        EXPECT_NEAR(headers[0]->x, 100, 0.01);
        EXPECT_NEAR(headers[0]->w, 800, 0.01);
        EXPECT_EQ(cells(doc).join(u' ').toStdString(),
                  down ? "a1@100/40:p1 a2@100/90:p1 b1@100/40:p2" : "a1@100/40:p1 a2@380/40:p1 b1@100/140:p1");
    }
}

TEST(Columns, AGrownRowContinuesInTheNextColumn) {
    const QString note = QString(40, QChar(u'字'));
    Columns layout(QStringLiteral("down"), QStringLiteral(R"({"name": "Label", "kind": "detail", "height": 50, "controls": [
        {"name": "Name", "kind": "TQRDBText", "field": "name", "x": 10, "y": 5, "w": 220, "h": 40, "canGrow": true}]})"),
                   {QStringLiteral("A/a1"), QStringLiteral("A/a2"), QStringLiteral("A/a3"), QStringLiteral("A/") + note});
    const engine::Document doc = layout.generate();
    ASSERT_EQ(doc.pageCount(), 1);
    // The long name starts at the foot of column 1 (one line's room there) and goes on at the top
    // of columns 2 and 3.
    QString shown;
    std::vector<float> xs;
    for (const engine::Item* item : test::itemsOf(doc.pages[0], QStringLiteral("Name"), engine::ItemKind::Text)) {
        if (item->text->lines[0].text.startsWith(u'a')) continue;
        xs.push_back(item->x);
        for (const engine::TextLine& line : item->text->lines) shown += line.text;
    }
    EXPECT_EQ(shown, note);
    ASSERT_EQ(xs.size(), 3u);
    EXPECT_NEAR(xs[0], 110, 0.01);
    EXPECT_NEAR(xs[1], 390, 0.01);
    EXPECT_NEAR(xs[2], 670, 0.01);
    const std::vector<const engine::Item*> parts = test::itemsOf(doc.pages[0], QStringLiteral("Name"), engine::ItemKind::Text);
    EXPECT_EQ(parts[3]->text->lines.size(), 1u);
    EXPECT_NEAR(parts[4]->y, 10, 0.01);
}

TEST(Columns, MalformedSettingsAreRefusedWithTheirPaths) {
    const struct {
        int version;
        const char* report;  // keys after the margins
        const char* message;  // after "报表布局 c.layout 无效:"
    } cases[] = {
        {1, R"("columns": 2)", "$.report.columns 应为 1 到 1 之间的整数"},
        {1, R"("columnFlow": "down")", "$.report.columnFlow 是未知的项"},
        {2, R"("columns": 0)", "$.report.columns 应为 1 到 20 之间的整数"},
        {2, R"("columns": 3, "columnGap": 400)", "$.report.columnGap 使每栏的宽度不足 0.1 毫米(可打印宽度 800,3 栏)"},
        {2, R"("columns": 2, "columnFlow": "sideways")", "$.report.columnFlow 的值“sideways”应为 down、across 之一"},
        // Columns 380 wide: a label of 300 at x 100 reaches past its column.
        {2, R"("columns": 2, "columnGap": 40)", "$.bands[1].controls[0].w 使控件超出栏宽 380(x 100 + w 300;detail 带按栏打印)"},
    };
    for (const auto& c : cases) {
        const QString json = QStringLiteral(R"({"format": "ostrivan-report-layout", "version": %1,
            "report": {"name": "R", "dataSet": "M", "paper": {"width": 1000, "length": 220},
                       "margins": {"top": 10, "bottom": 10, "left": 100, "right": 100}, %2},
            "bands": [{"name": "Head", "kind": "pageHeader", "height": 10, "controls": [
                        {"name": "Wide", "kind": "TQRLabel", "x": 0, "y": 0, "w": 800, "h": 10}]},
                      {"name": "Row", "kind": "detail", "height": 10, "controls": [
                        {"name": "L", "kind": "TQRLabel", "x": 100, "y": 0, "w": 300, "h": 10}]}]})")
                                 .arg(c.version)
                                 .arg(QString::fromUtf8(c.report));
        try {
            engine::readLayout(json.toUtf8(), QStringLiteral("c.layout"));
            ADD_FAILURE() << "accepted: " << c.report;
        } catch (const Error& e) {
            EXPECT_EQ(e.message().toStdString(), std::string("报表布局 c.layout 无效:") + c.message);
        }
    }
}

}  // namespace
