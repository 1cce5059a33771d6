// SPDX-License-Identifier: Apache-2.0
// Subreports: a layout printed after each master row over its own rows linked to that row, with
// its own groups, totals and growing texts, nested three deep, inline or from a file beside the
// layout, continuing on the next page where it does not fit.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "EngineTestSupport.h"
#include "app/Error.h"
#include "data/MemoryDataSet.h"
#include "engine/Barcode.h"
#include "engine/Generation.h"
#include "engine/LayoutFile.h"
#include "engine/Report.h"

using namespace ostrivan;
using data::FieldKind;

namespace {

// Orders, their workers (by order id) and each worker's skills (by name).
struct Subreports {
    // Holds the layout files the tests write. A subreport's "file" is given relative to the folder
    // of orders.layout, so both must be in here; the folder goes when the struct does.
    QTemporaryDir dir;
    // Null until load() has returned once, so generate() may only follow a successful load().
    std::unique_ptr<engine::Report> report;
    // The second braces are the rows, empty here and filled by the constructor. The fields linked
    // to each other have the same kind: id and maintain_id are integers, name and worker are
    // texts.
    data::MemoryDataSet orders{{{QStringLiteral("id"), FieldKind::Integer}}, {}};
    data::MemoryDataSet workers{{{QStringLiteral("maintain_id"), FieldKind::Integer},
                                 {QStringLiteral("team"), FieldKind::Text},
                                 {QStringLiteral("name"), FieldKind::Text},
                                 {QStringLiteral("hours"), FieldKind::Decimal}},
                                {}};
    data::MemoryDataSet skills{{{QStringLiteral("worker"), FieldKind::Text}, {QStringLiteral("skill"), FieldKind::Text}}, {}};

    // The rows cover each size of a linked set: 1001 has three workers in two teams, 1002 has one,
    // 1003 none, and two of the four workers have no skills. Rows of one team stand next to each
    // other within an order, so each team makes one group.
    Subreports() {
        for (int id : {1001, 1002, 1003}) orders.appendRow({id});
        workers.appendRow({1001, QStringLiteral("T1"), QStringLiteral("张"), QStringLiteral("8")});
        workers.appendRow({1001, QStringLiteral("T1"), QStringLiteral("李"), QStringLiteral("6.5")});
        workers.appendRow({1001, QStringLiteral("T2"), QStringLiteral("王"), QStringLiteral("2")});
        workers.appendRow({1002, QStringLiteral("T2"), QStringLiteral("赵"), QStringLiteral("1")});
        skills.appendRow({QStringLiteral("张"), QStringLiteral("焊工")});
        skills.appendRow({QStringLiteral("张"), QStringLiteral("电工")});
        skills.appendRow({QStringLiteral("赵"), QStringLiteral("钳工")});
    }
    // Goes through a real file, so that relative subreport paths have a folder to start from. A
    // malformed layout throws out of readLayoutFile before the assignment, which leaves the
    // earlier report in place and lets one Subreports serve many bad layouts. The default length
    // of 2000 keeps the three orders on one page.
    void load(const QString& bands, int length = 2000) {
        const QString path = dir.filePath(QStringLiteral("orders.layout"));
        // The length goes in first and the bands last: each arg() fills the lowest marker left, so
        // a percent sign with a digit inside the bands would be taken for a marker if they went in
        // before the length.
        write(path, QStringLiteral(R"({"format": "ostrivan-report-layout", "version": 2,
            "report": {"name": "R", "dataSet": "Orders", "paper": {"width": 1000, "length": %1},
                       "margins": {"top": 10, "bottom": 10, "left": 100, "right": 100}},
            "bands": [%2]})")
                        .arg(length)
                        .arg(bands)
                        .toUtf8());
        report = engine::readLayoutFile(path);
        // The report is given pointers to this struct's own data sets, under the names the layouts
        // use in "dataSet". A new report knows none of them, so they are set again after every
        // load.
        report->setDataSet(QStringLiteral("Orders"), &orders);
        report->setDataSet(QStringLiteral("Workers"), &workers);
        report->setDataSet(QStringLiteral("Skills"), &skills);
    }
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this function,
    // not the test that called it. The file is closed when `file` goes out of scope, so the bytes
    // are on disk before load() reads them.
    void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    engine::Document generate() {
        test::MetricsDevice device;
        return engine::generate(*report, device.device());
    }
};

// The skills of a worker: a subreport inside the workers' subreport.
const char* kSkills = R"({"name": "Skills", "kind": "subReport", "height": 0,
    "linkFields": [{"field": "worker", "masterField": "name"}],
    "layout": {"report": {"name": "SkillList", "dataSet": "Skills"}, "bands": [
      {"name": "Skill", "kind": "detail", "height": 40, "controls": [
        {"name": "SkillName", "kind": "TQRDBText", "field": "skill", "x": 200, "y": 0, "w": 300, "h": 40}]}]}})";

// The workers of an order, by team with the team's hours, and the order's hours at the end.
QString workersBand(const QString& skills) {
    // The skills band goes between the worker's detail band and the team's footer, so it prints
    // after each worker and before the subtotal. Its comma is added only when there is a band, as
    // an empty one would leave two commas in the JSON list. TeamHours starts again with each team;
    // AllHours has no "over" and runs through all workers of one order.
    return QStringLiteral(R"({"name": "Workers", "kind": "subReport", "height": 0,
    "linkFields": [{"field": "maintain_id", "masterField": "id"}],
    "layout": {"report": {"name": "WorkerList", "dataSet": "Workers", "totals": [
        {"name": "TeamHours", "function": "sum", "value": "hours", "over": "Team"},
        {"name": "AllHours", "function": "sum", "value": "hours"}]}, "bands": [
      {"name": "Team", "kind": "groupHeader", "groupBy": "team", "height": 40, "controls": [
        {"name": "TeamName", "kind": "TQRText", "text": "班组 {team}", "x": 50, "y": 0, "w": 300, "h": 40}]},
      {"name": "Worker", "kind": "detail", "height": 40, "controls": [
        {"name": "WorkerName", "kind": "TQRText", "text": "{name} {hours}", "x": 100, "y": 0, "w": 300, "h": 40}]},
      %1
      {"name": "TeamFoot", "kind": "groupFooter", "group": "Team", "height": 40, "controls": [
        {"name": "TeamSum", "kind": "TQRText", "text": "班组小计 {=#TeamHours}", "x": 50, "y": 0, "w": 400, "h": 40}]},
      {"name": "WorkersSum", "kind": "summary", "height": 40, "controls": [
        {"name": "AllSum", "kind": "TQRText", "text": "共 {=#AllHours} 工时", "x": 0, "y": 0, "w": 400, "h": 40}]}]}})")
        .arg(skills.isEmpty() ? QString() : skills + u',');
}

// Comes first in every layout that uses it, so the band a test adds after it is $.bands[1] in the
// error messages.
const char* kOrder = R"({"name": "Order", "kind": "detail", "height": 40, "controls": [
    {"name": "OrderId", "kind": "TQRDBText", "field": "id", "x": 0, "y": 0, "w": 200, "h": 40}]})";

// Every text of the pages, top to bottom, with its x from the left margin: "张 8@100".
QStringList texts(const engine::Document& doc) {
    QStringList out;
    for (const engine::Page& page : doc.pages) {
        std::vector<const engine::Item*> items;
        for (const engine::Item& item : page.items)
            if (item.kind == engine::ItemKind::Text) items.push_back(&item);
        // Items are sorted by height because their order on the page need not be the order down
        // the paper; the stable sort keeps items at the same height in page order.
        std::stable_sort(items.begin(), items.end(), [](const engine::Item* a, const engine::Item* b) { return a->y < b->y; });
        for (const engine::Item* item : items)
            out << QStringLiteral("%1@%2").arg(item->text->lines[0].text).arg(int(item->x - 100 + item->text->lines[0].x));
        // Closes every page, the last one too, so the joined string also shows where the pages
        // break.
        out << QStringLiteral("|");
    }
    return out;
}

TEST(Subreports, ThreeDeepWithTheirOwnGroupsAndTotalsAfterEachRow) {
    Subreports s;
    s.load(QString::fromUtf8(kOrder) + u',' + workersBand(QString::fromUtf8(kSkills)));
    const engine::Document doc = s.generate();
    // The totals start afresh for each order: 1001 gives 8 + 6.5 = 14.5 for T1, 2 for T2 and 16.5
    // in all, while T2 under 1002 is 1 and not 3. Order 1003 has no workers, and its subreport
    // prints nothing, not even a summary with a sum of zero.
    EXPECT_EQ(texts(doc).join(u' ').toStdString(),
              "1001@0 班组 T1@50 张 8@100 焊工@200 电工@200 李 6.5@100 班组小计 14.5@50 班组 T2@50 王 2@100 班组小计 2@50 "
              "共 16.5 工时@0 1002@0 班组 T2@50 赵 1@100 钳工@200 班组小计 1@50 共 1 工时@0 1003@0 |");
    // Each order's workers take the lines below it: 1002 starts right after 1001's ten lines.
    ASSERT_EQ(doc.pageCount(), 1);
    // The ten lines are two team headers, three workers, two skills, two subtotals and the order's
    // sum. With the top margin of 10 and the order's own line of 40, the second order is at 10 +
    // 40 + 400 = 450.
    EXPECT_NEAR(test::itemsOf(doc.pages[0], QStringLiteral("OrderId"), engine::ItemKind::Text)[1]->y, 10 + 40 + 10 * 40, 0.01);
}

TEST(Subreports, ASubreportTallerThanTheRestOfThePageGoesOnBelowTheNextPagesHeader) {
    Subreports s;
    // The body holds 280 below the header: 1001 and its first lines on page 1, the rest on page 2.
    s.load(QStringLiteral(R"({"name": "Head", "kind": "pageHeader", "height": 20, "controls": [
              {"name": "Title", "kind": "TQRLabel", "caption": "工单", "x": 0, "y": 0, "w": 200, "h": 20}]},)") +
               QString::fromUtf8(kOrder) + u',' + workersBand({}),
           320);
    const engine::Document doc = s.generate();
    const QString all = texts(doc).join(u' ');
    // The length of 320 less margins of 20 and a header of 20 leaves 280, seven lines of 40. Page
    // 1 breaks after the worker of T2, so that team's subtotal opens page 2 and still counts the
    // row printed before the break. The team's header is not repeated, as its band does not ask
    // for it. Page 2 is full with seven lines as well, which puts 1003 on a third page.
    EXPECT_EQ(all.toStdString(),
              "工单@0 1001@0 班组 T1@50 张 8@100 李 6.5@100 班组小计 14.5@50 班组 T2@50 王 2@100 | "
              "工单@0 班组小计 2@50 共 16.5 工时@0 1002@0 班组 T2@50 赵 1@100 班组小计 1@50 共 1 工时@0 | 工单@0 1003@0 |");
    ASSERT_EQ(doc.pageCount(), 3);
    // Page 2 goes on right below its header.
    const std::vector<const engine::Item*> sums = test::itemsOf(doc.pages[1], QStringLiteral("AllSum"), engine::ItemKind::Text);
    // Page 2 holds two order sums, the one carried over from 1001 and the one of 1002.
    ASSERT_EQ(sums.size(), 2u);
    // The body starts at 10 + 20 = 30, and the carried subtotal takes the first 40, so the sum of
    // 1001 is at 70.
    EXPECT_NEAR(sums[0]->y, 30 + 40, 0.01);
}

// A subreport's codes print their own modules, after codes of the outer report's rows.
TEST(Subreports, CodesInsideShowTheirOwnValues) {
    Subreports s;
    // Seven codes, three orders and four workers, of 120 each make 840, well within the length of
    // 3000. They have to share one page, as only the first page's items are looked at.
    s.load(QStringLiteral(R"({"name": "Order", "kind": "detail", "height": 120, "controls": [
              {"name": "OrderCode", "kind": "TQRBarcode", "symbology": "qrcode", "text": "{id}", "x": 0, "y": 0, "w": 120, "h": 120}]},
           {"name": "Workers", "kind": "subReport", "height": 0,
            "linkFields": [{"field": "maintain_id", "masterField": "id"}],
            "layout": {"report": {"name": "WorkerList", "dataSet": "Workers"}, "bands": [
              {"name": "Worker", "kind": "detail", "height": 120, "controls": [
                {"name": "WorkerCode", "kind": "TQRBarcode", "symbology": "qrcode", "text": "WORKER {name}",
                 "x": 200, "y": 0, "w": 120, "h": 120}]}]}})"),
           3000);
    const engine::Document doc = s.generate();
    ASSERT_EQ(doc.pageCount(), 1);
    std::vector<const engine::Item*> codes;
    for (const engine::Item& item : doc.pages[0].items)
        if (item.kind == engine::ItemKind::Symbol) codes.push_back(&item);
    // Each code has a band of its own, so sorting by height gives the printing order, the one
    // `values` is written in.
    std::stable_sort(codes.begin(), codes.end(), [](const engine::Item* a, const engine::Item* b) { return a->y < b->y; });
    const QStringList values{QStringLiteral("1001"), QStringLiteral("WORKER 张"), QStringLiteral("WORKER 李"),
                             QStringLiteral("WORKER 王"), QStringLiteral("1002"), QStringLiteral("WORKER 赵"),
                             QStringLiteral("1003")};
    ASSERT_EQ(codes.size(), size_t(values.size()));
    for (size_t i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(values[qsizetype(i)].toStdString());
        std::vector<engine::SymbolBar> expected;
        QString why;
        // The expected modules come from encoding the value alone, with default options, into a
        // list that is new for each code.
        const std::optional<engine::Symbol> own = engine::encodeBarcode({}, values[qsizetype(i)], expected, &why);
        ASSERT_TRUE(own);
        // `picture` is an index into the page's symbols, so its range is checked before it is
        // used. An index belonging to another row could still be in range; only comparing the bars
        // shows that.
        ASSERT_GE(codes[i]->picture, 0);
        ASSERT_LT(size_t(codes[i]->picture), doc.pages[0].symbols.size());
        const engine::Symbol& symbol = doc.pages[0].symbols[size_t(codes[i]->picture)];
        EXPECT_EQ(symbol.width, own->width);
        const std::span<const engine::SymbolBar> bars = doc.pages[0].barsOf(symbol);
        // The loop below indexes both lists by the same number, so a difference in length has to
        // end the test here.
        ASSERT_EQ(bars.size(), expected.size());
        for (size_t b = 0; b < bars.size(); ++b) {
            EXPECT_EQ(bars[b].x, expected[b].x);
            EXPECT_EQ(bars[b].y, expected[b].y);
            EXPECT_EQ(bars[b].w, expected[b].w);
            EXPECT_EQ(bars[b].h, expected[b].h);
        }
    }
}

TEST(Subreports, FromAFileBesideTheLayoutAndRefusedWhenMalformed) {
    Subreports s;
    // As a file, the subreport's layout carries its own "format" and "version", which the inline
    // form leaves out. It is written before load(), which already reads the files the bands name.
    s.write(s.dir.filePath(QStringLiteral("skills.layout")), QByteArray(R"({"format": "ostrivan-report-layout", "version": 2,
        "report": {"name": "SkillList", "dataSet": "Skills"}, "bands": [
          {"name": "Skill", "kind": "detail", "height": 40, "controls": [
            {"name": "SkillName", "kind": "TQRDBText", "field": "skill", "x": 200, "y": 0, "w": 300, "h": 40}]}]})"));
    s.load(QString::fromUtf8(kOrder) + u',' + workersBand(QStringLiteral(R"({"name": "Skills", "kind": "subReport", "height": 0,
        "linkFields": [{"field": "worker", "masterField": "name"}], "file": "skills.layout"})")));
    // The same lines as with the inline skills. The band naming the file is itself inside the
    // inline workers' layout, and its path still starts from the folder of orders.layout.
    EXPECT_TRUE(texts(s.generate()).join(u' ').contains(QStringLiteral("张 8@100 焊工@200 电工@200 李 6.5@100")));

    // A file that names itself is stopped by the depth.
    s.write(s.dir.filePath(QStringLiteral("self.layout")), QByteArray(R"({"format": "ostrivan-report-layout", "version": 2,
        "report": {"name": "Self", "dataSet": "Skills"}, "bands": [{"name": "Again", "kind": "subReport", "height": 0, "file": "self.layout"}]})"));
    // The full path, kept for the last check, which looks for it in the message.
    const QString file = s.dir.filePath(QStringLiteral("self.layout"));
    const struct {
        const char* band;
        QString message;  // after the layout's "无效:"
    } cases[] = {
        {R"({"name": "S", "kind": "subReport", "height": 0, "file": "../x.layout"})",
         QStringLiteral("$.bands[1].file 子报表路径“../x.layout”应为布局文件所在文件夹下的相对路径(不含“..”)")},
        {R"({"name": "S", "kind": "subReport", "height": 0})", QStringLiteral("$.bands[1] 应有 layout 或 file 之一")},
        {R"({"name": "S", "kind": "subReport", "height": 0, "layout": {"report": {"name": "X", "dataSet": "Skills",
            "paper": {"width": 1000, "length": 1000}}, "bands": []}})",
         QStringLiteral("$.bands[1].layout.report.paper 不用于子报表(它和所在的带一样宽,按行的多少变长)")},
        {R"({"name": "S", "kind": "subReport", "height": 0, "layout": {"report": {"name": "X"}, "bands": [
            {"name": "H", "kind": "pageHeader", "height": 10}]}})",
         QStringLiteral("$.bands[1].layout.bands[0].kind 的 pageHeader 带不用于子报表(页眉页脚是所在报表的)")},
        {R"({"name": "S", "kind": "subReport", "height": 0, "linkFields": [{"field": "worker"}], "layout": {"report": {"name": "X", "dataSet": "Skills"}, "bands": []}})",
         QStringLiteral("$.bands[1].linkFields[0].masterField 缺少")},
        {R"({"name": "S", "kind": "subReport", "height": 0, "linkFields": [{"field": "a", "masterField": "id"}], "layout": {"report": {"name": "X"}, "bands": []}})",
         QStringLiteral("$.bands[1].linkFields 需要子报表的主数据集(它的 report.dataSet)")},
        {R"({"name": "S", "kind": "subReport", "height": 0, "file": "self.layout"})",
         QStringLiteral("$.bands[0] 子报表套得太深(至多 8 层)")},
        // Its lines go on this report's pages: the page numbers are this report's.
        {R"({"name": "S", "kind": "subReport", "height": 0, "layout": {"report": {"name": "X"}, "bands": [
            {"name": "D", "kind": "detail", "height": 10, "controls": [
              {"name": "P", "kind": "TQRText", "text": "第 {@PageNumber} 页", "x": 0, "y": 0, "w": 10, "h": 10}]}]}})",
         QStringLiteral("$.bands[1].layout.bands[0].controls[0].text 里的页码不用于子报表:页码与页数属于所在的报表")},
        {R"({"name": "S", "kind": "subReport", "height": 0, "layout": {"report": {"name": "X"}, "bands": [
            {"name": "D", "kind": "detail", "height": 10, "printIf": "@PageNumber > 1"}]}})",
         QStringLiteral("$.bands[1].layout.bands[0].printIf 不用于子报表:页码与页数属于所在的报表")},
        {R"({"name": "S", "kind": "subReport", "height": 0, "layout": {"report": {"name": "X", "totals": [
            {"name": "T", "function": "count", "over": "page"}]}, "bands": []}})",
         QStringLiteral("$.bands[1].layout.report.totals[0].over 不能为 page:子报表的行在所在报表的页上")},
    };
    // Positions are counted within the layout at fault: the tested band is $.bands[1] after the
    // order's band, but the nesting error says $.bands[0], the place of the band inside
    // self.layout.
    for (const auto& c : cases) {
        try {
            s.load(QString::fromUtf8(kOrder) + u',' + QString::fromUtf8(c.band));
            ADD_FAILURE() << "accepted: " << c.band;
        } catch (const Error& e) {
            // Only the end is compared, because the start of the message depends on the file; from
            // "无效:" on, position and wording have to match exactly.
            EXPECT_TRUE(e.message().endsWith(QStringLiteral("无效:") + c.message)) << e.message().toStdString();
        }
    }
    // A subreport's own mistakes name its file.
    try {
        s.load(QString::fromUtf8(kOrder) + QStringLiteral(R"(, {"name": "S", "kind": "subReport", "height": 0, "file": "self.layout"})"));
    } catch (const Error& e) {
        // The mistake is in the file the band names and not in orders.layout, so the message has
        // to hold the path of self.layout.
        EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
    }
}

}  // namespace
