// SPDX-License-Identifier: Apache-2.0
// The engine's rules for version-2 layouts, checked on the Document: group footers, totals,
// repeated group headers, groups kept together, print conditions and styles on controls.
#include <gtest/gtest.h>

#include <QFont>

#include <functional>

#include "EngineTestSupport.h"
#include "app/Error.h"
#include "data/MemoryDataSet.h"
#include "engine/Generation.h"
#include "engine/LayoutFile.h"
#include "engine/Report.h"

using namespace ostrivan;
using data::FieldKind;

namespace {

// A version-2 layout of `bands` on a page `length` high (body from y 10 to length - 10), master
// M: team, id, n (decimal), note; `totals` the report's totals (JSON array, or empty).
struct Layout {
    std::unique_ptr<engine::Report> report;
    data::MemoryDataSet master{{{QStringLiteral("team"), FieldKind::Text},
                                {QStringLiteral("id"), FieldKind::Integer},
                                {QStringLiteral("n"), FieldKind::Decimal},
                                {QStringLiteral("note"), FieldKind::Text}},
                               {}};
    data::MemoryDataSet rows{{{QStringLiteral("m"), FieldKind::Text}}, {}};

    Layout(const QString& bands, const QStringList& masterRows, int length = 120, const QString& totals = {}) {
        const QString json = QStringLiteral(R"({"format": "ostrivan-report-layout", "version": 2,
            "report": {"name": "R", "dataSet": "M", "paper": {"width": 1000, "length": %1},
                       "margins": {"top": 10, "bottom": 10, "left": 0, "right": 0}%2},
            "bands": [%3]})")
                                 .arg(length)
                                 .arg(totals.isEmpty() ? QString() : QStringLiteral(", \"totals\": ") + totals, bands);
        report = engine::readLayout(json.toUtf8(), QStringLiteral("t.layout"));
        report->setDataSet(QStringLiteral("M"), &master);
        report->setDataSet(QStringLiteral("S"), &rows);
        // "team/id/n/note"; an empty n is NULL.
        for (const QString& r : masterRows) {
            const QStringList f = r.split(u'/');
            master.appendRow({f.value(0), f.value(1).toLongLong(), f.value(2).isEmpty() ? QVariant() : QVariant(f.value(2)),
                              f.value(3)});
        }
    }
    engine::Document generate() {
        test::MetricsDevice device;
        return engine::generate(*report, device.device());
    }
};

// "team/id/n" rows of one team.
QStringList team(const QString& name, int count, int firstId = 1, const QString& n = QStringLiteral("1")) {
    QStringList list;
    for (int i = 0; i < count; ++i) list << QStringLiteral("%1/%2/%3/x").arg(name).arg(firstId + i).arg(n);
    return list;
}

// Every text line of the Document's items made by `source`, page by page ("|" between pages).
QString textsOf(const engine::Document& doc, const QString& source) {
    QStringList pages;
    for (const engine::Page& page : doc.pages) {
        QStringList texts;
        for (const engine::Item* item : test::itemsOf(page, source, engine::ItemKind::Text))
            for (const engine::TextLine& line : item->text->lines) texts << line.text;
        pages << texts.join(u',');
    }
    return pages.join(u'|');
}

struct FlowCase {
    const char* name;
    const char* bands;
    std::function<QStringList()> rows;
    int length;
    const char* expected;
};

class GroupFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(GroupFlow, BandsLandInOrder) {
    const FlowCase& c = GetParam();
    Layout layout(QString::fromUtf8(c.bands), c.rows(), c.length);
    EXPECT_EQ(test::bandSequence(layout.generate()).toStdString(), c.expected);
}

const char* const kFooters = R"({"name": "G", "kind": "groupHeader", "groupBy": "team", "height": 10},
    {"name": "D", "kind": "detail", "height": 10},
    {"name": "F", "kind": "groupFooter", "group": "G", "height": 5})";
const char* const kNestedFooters = R"({"name": "G1", "kind": "groupHeader", "groupBy": "note", "height": 10},
    {"name": "G2", "kind": "groupHeader", "groupBy": "team", "height": 5},
    {"name": "D", "kind": "detail", "height": 10},
    {"name": "F2", "kind": "groupFooter", "group": "G2", "height": 5},
    {"name": "F1", "kind": "groupFooter", "group": "G1", "height": 5})";
const char* const kFooterThenClosing = R"({"name": "G", "kind": "groupHeader", "groupBy": "team", "height": 10},
    {"name": "D", "kind": "detail", "height": 10},
    {"name": "F", "kind": "groupFooter", "group": "G", "height": 5},
    {"name": "Z", "kind": "summary", "height": 10},
    {"name": "S", "kind": "subDetail", "dataSet": "S", "runs": "afterLastRow", "printIfEmpty": true, "height": 5})";
const char* const kRepeated = R"({"name": "P", "kind": "pageHeader", "height": 20},
    {"name": "G", "kind": "groupHeader", "groupBy": "team", "height": 10, "repeatOnNewPage": true},
    {"name": "D", "kind": "detail", "height": 10},
    {"name": "F", "kind": "groupFooter", "group": "G", "height": 10})";
const char* const kNotRepeated = R"({"name": "P", "kind": "pageHeader", "height": 20},
    {"name": "G", "kind": "groupHeader", "groupBy": "team", "height": 10},
    {"name": "D", "kind": "detail", "height": 10})";
const char* const kKept = R"({"name": "G", "kind": "groupHeader", "groupBy": "team", "height": 10, "keepTogether": true},
    {"name": "D", "kind": "detail", "height": 10, "suppressIf": {"field": "note", "empty": true}},
    {"name": "F", "kind": "groupFooter", "group": "G", "height": 10})";
const char* const kNotKept = R"({"name": "G", "kind": "groupHeader", "groupBy": "team", "height": 10},
    {"name": "D", "kind": "detail", "height": 10},
    {"name": "F", "kind": "groupFooter", "group": "G", "height": 10})";

const FlowCase kFlowCases[] = {
    {"FooterClosesEachGroup", kFooters, [] { return team("A", 2) + team("B", 1, 3); }, 120,
     "1:G@10 D@20 D@30 F@40 G@45 D@55 F@65"},
    // An outer change closes the inner group first; the last row closes them all.
    {"NestedFootersInnermostFirst", kNestedFooters,
     [] { return QStringList{"A/1/1/X", "B/2/1/X", "B/3/1/Y"}; }, 120,
     "1:G1@10 G2@20 D@25 F2@35 G2@40 D@45 F2@55 F1@60 G1@65 G2@75 D@80 F2@90 F1@95"},
    {"FootersBeforeTheClosingBlockAndTheSummary", kFooterThenClosing, [] { return team("A", 1); }, 120,
     "1:G@10 D@20 F@30 S@35 Z@40"},
    // A page that starts inside the group shows its header again under the page header.
    {"HeaderRepeatedOnTheNextPage", kRepeated, [] { return team("A", 9); }, 120,
     "1:P@10 G@30 D@40 D@50 D@60 D@70 D@80 D@90 D@100 | 2:P@10 G@30 D@40 D@50 F@60"},
    // The footer alone goes on: the header comes with it.
    {"HeaderRepeatedForTheFooter", kRepeated, [] { return team("A", 7) + team("B", 1, 8); }, 120,
     "1:P@10 G@30 D@40 D@50 D@60 D@70 D@80 D@90 D@100 | 2:P@10 G@30 F@40 G@50 D@60 F@70"},
    // A group that starts a page prints its header once.
    {"NewGroupOnANewPageNotTwice", kRepeated, [] { return team("A", 6) + team("B", 2, 7); }, 120,
     "1:P@10 G@30 D@40 D@50 D@60 D@70 D@80 D@90 F@100 | 2:P@10 G@30 D@40 D@50 F@60"},
    {"WithoutTheSettingNoRepeat", kNotRepeated, [] { return team("A", 9); }, 120,
     "1:P@10 G@30 D@40 D@50 D@60 D@70 D@80 D@90 D@100 | 2:P@10 D@30 D@40"},
    // B (header, three rows, footer: 50) does not fit below A (to 70) but does on a fresh page.
    {"GroupKeptTogether", kKept, [] { return team("A", 4) + team("B", 3, 5); }, 120,
     "1:G@10 D@20 D@30 D@40 D@50 F@60 | 2:G@10 D@20 D@30 D@40 F@50"},
    {"WithoutKeepTogetherTheGroupSplits", kNotKept, [] { return team("A", 4) + team("B", 3, 5); }, 120,
     "1:G@10 D@20 D@30 D@40 D@50 F@60 G@70 D@80 D@90 D@100 | 2:F@10"},
    // Rows whose band is suppressed take no room: B is 40 high and fits.
    {"KeptGroupCountsOnlyWhatPrints", kKept,
     [] { return team("A", 4) + team("B", 2, 5) + QStringList{"B/7/1/", "B/8/1/", "B/9/1/", "B/10/1/"}; }, 120,
     "1:G@10 D@20 D@30 D@40 D@50 F@60 G@70 D@80 D@90 F@100"},
    // Taller than a page: it flows over as any group.
    {"GroupTallerThanAPageFlows", kKept, [] { return team("A", 1) + team("B", 10, 2); }, 120,
     "1:G@10 D@20 F@30 G@40 D@50 D@60 D@70 D@80 D@90 D@100 | 2:D@10 D@20 D@30 D@40 F@50"},
};
std::string flowName(const ::testing::TestParamInfo<FlowCase>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Engine, GroupFlow, ::testing::ValuesIn(kFlowCases), flowName);

// Totals per group, running, per report; counts, averages, minimums, maximums; row numbers.
TEST(Totals, PerGroupRunningAndForTheReport) {
    Layout layout(QStringLiteral(R"(
        {"name": "G", "kind": "groupHeader", "groupBy": "team", "height": 10},
        {"name": "D", "kind": "detail", "height": 10, "controls": [
          {"name": "DT", "kind": "TQRText", "text": "{=#GSum}|{=#RunAll}|{=@GroupRowNumber}/{=@RowNumber}|{id}", "x": 0, "y": 0, "w": 900, "h": 10}]},
        {"name": "F", "kind": "groupFooter", "group": "G", "height": 10, "controls": [
          {"name": "FT", "kind": "TQRText", "text": "{=#GSum} {=#GCount} {=#GAvg} {=#GMin} {=#GMax} {id}", "x": 0, "y": 0, "w": 900, "h": 10}]},
        {"name": "Z", "kind": "summary", "height": 10, "controls": [
          {"name": "ZT", "kind": "TQRText", "text": "{=#All} {=#Big} {=format(#RunAll, '0.00')}", "x": 0, "y": 0, "w": 900, "h": 10}]})"),
                  {"A/1/1/x", "A/2/2.5/x", "B/3/4/x", "B/4//x"}, 200,
                  QStringLiteral(R"([
        {"name": "GSum", "function": "sum", "value": "n", "over": "G"},
        {"name": "RunAll", "function": "sum", "value": "n"},
        {"name": "GCount", "function": "count", "value": "n", "over": "G"},
        {"name": "GAvg", "function": "avg", "value": "n", "over": "G"},
        {"name": "GMin", "function": "min", "value": "n", "over": "G"},
        {"name": "GMax", "function": "max", "value": "n * 1", "over": "G"},
        {"name": "All", "function": "count"},
        {"name": "Big", "function": "count", "when": "n > 1.5"}])"));
    const engine::Document doc = layout.generate();
    EXPECT_EQ(textsOf(doc, "DT").toStdString(), "1|1|1/1|1,3.5|3.5|2/2|2,4|7.5|1/3|3,4|7.5|2/4|4");
    // The footer stands on its group's last row.
    EXPECT_EQ(textsOf(doc, "FT").toStdString(), "3.5 2 1.75 1 2.5 2,4 1 4 4 4 4");
    EXPECT_EQ(textsOf(doc, "ZT").toStdString(), "4 2 7.50");
}

// A page's total counts the rows whose band landed on that page.
TEST(Totals, PerPageInThePageFooter) {
    Layout layout(QStringLiteral(R"(
        {"name": "D", "kind": "detail", "height": 10, "controls": [
          {"name": "DT", "kind": "TQRText", "text": "{=#PageN}", "x": 0, "y": 0, "w": 900, "h": 10}]},
        {"name": "PF", "kind": "pageFooter", "height": 10, "controls": [
          {"name": "PT", "kind": "TQRText", "text": "{=#PageN} {=if @PageNumber = @PageCount then '末页' else '续'}",
           "x": 0, "y": 0, "w": 900, "h": 10}]})"),
                  team("A", 12, 1, QStringLiteral("2")), 120,
                  QStringLiteral(R"([{"name": "PageN", "function": "sum", "value": "n", "over": "page"}])"));
    const engine::Document doc = layout.generate();
    ASSERT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(textsOf(doc, "PT").toStdString(), "18 续|6 末页");
    EXPECT_EQ(textsOf(doc, "DT").toStdString(), "2,4,6,8,10,12,14,16,18|2,4,6");
}

// A control's print condition and styles: shown or not, bold, colour, frame, by the row.
TEST(ControlConditions, PrintIfAndStyles) {
    Layout layout(QStringLiteral(R"(
        {"name": "D", "kind": "detail", "height": 10, "controls": [
          {"name": "Id", "kind": "TQRDBText", "field": "id", "x": 0, "y": 0, "w": 100, "h": 10, "printIf": "n > 1"},
          {"name": "L", "kind": "TQRLabel", "caption": "x", "x": 200, "y": 0, "w": 100, "h": 10, "color": "#0000ff",
           "styles": [{"if": "n > 1", "bold": true, "frame": "all"}, {"if": "n > 2", "color": "#ff0000"}]}]})"),
                  {"A/1/1/x", "A/2/2/x", "A/3/3/x"});
    const engine::Document doc = layout.generate();
    ASSERT_EQ(doc.pageCount(), 1);
    const engine::Page& page = doc.pages[0];
    EXPECT_EQ(textsOf(doc, "Id").toStdString(), "2,3");
    const std::vector<const engine::Item*> labels = test::itemsOf(page, "L", engine::ItemKind::Text);
    ASSERT_EQ(labels.size(), 3u);
    std::vector<bool> bold;
    std::vector<QRgb> colours;
    for (const engine::Item* item : labels) {
        bold.push_back(doc.fonts[item->text->font].bold());
        colours.push_back(item->text->color);
    }
    EXPECT_EQ(bold, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(colours, (std::vector<QRgb>{0xff0000ff, 0xff0000ff, 0xffff0000}));
    // Four frame lines for each of the two framed rows.
    size_t frames = 0;
    for (const engine::Item* fill : test::itemsOf(page, "L", engine::ItemKind::Fill)) frames += fill->black;
    EXPECT_EQ(frames, 8u);
}

// Bands by expression; a name the data lacks is an error at the start naming the path.
TEST(ControlConditions, BandPrintIfAndUnknownFields) {
    Layout shown(QStringLiteral(R"({"name": "D", "kind": "detail", "height": 10, "printIf": "id % 2 = 0"})"),
                 team("A", 5));
    EXPECT_EQ(test::bandSequence(shown.generate()).toStdString(), "1:D@10 D@20");
    Layout wrong(QStringLiteral(R"({"name": "D", "kind": "detail", "height": 10, "controls": [
          {"name": "T", "kind": "TQRText", "text": "{=nope + 1}", "x": 0, "y": 0, "w": 100, "h": 10}]})"),
                 team("A", 1));
    try {
        wrong.generate();
        FAIL() << "generated";
    } catch (const Error& e) {
        EXPECT_EQ(e.message().toStdString(), "报表 R 的 $.bands[0].controls[0].text 第 3 个字符处:字段 nope 不在数据集 M 中");
    }
    Layout typed(QStringLiteral(R"({"name": "D", "kind": "detail", "height": 10, "printIf": "team > 1"})"), team("A", 1));
    try {
        typed.generate();
        FAIL() << "generated";
    } catch (const Error& e) {
        EXPECT_EQ(e.message().toStdString(), "报表 R 的 $.bands[0].printIf 第 6 个字符处“>”两边的类型不同(文本 与 数)");
    }
}

// A condition must be true or false and a sum must add numbers: checked by the columns' types
// when the data is bound, and by the row's value where a column has no type of its own. Each is
// an error naming the JSON path, never a band hidden on every row or a total that counts nothing.
TEST(ControlConditions, ConditionsAndSumsMustFitTheirColumns) {
    const QString detail = QStringLiteral(R"({"name": "D", "kind": "detail", "height": 10%1})");
    const struct {
        const char* band;
        const char* totals;
        const char* message;
    } cases[] = {
        {R"(, "printIf": "id")", "", "报表 R 的 $.bands[0].printIf 应为真假值,这个表达式的值是数"},
        {R"(, "controls": [{"name": "T", "kind": "TQRLabel", "caption": "x", "x": 0, "y": 0, "w": 100, "h": 10,
            "printIf": "note"}])",
         "", "报表 R 的 $.bands[0].controls[0].printIf 应为真假值,这个表达式的值是文本"},
        {"", R"([{"name": "C", "function": "count", "when": "n"}])",
         "报表 R 的 $.report.totals[0].when 应为真假值,这个表达式的值是数"},
        {"", R"([{"name": "S", "function": "sum", "value": "team"}])",
         "报表 R 的 $.report.totals[0].value 应为数,这个表达式的值是文本"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Layout layout(detail.arg(QString::fromUtf8(c.band)), team("A", 2), 120, QString::fromUtf8(c.totals));
        try {
            layout.generate();
            ADD_FAILURE() << "generated";
        } catch (const Error& e) {
            EXPECT_EQ(e.message().toStdString(), c.message);
        }
    }
    // A column of no declared type (an SQLite expression's): its value on the row decides.
    Layout untyped(detail.arg(QStringLiteral(R"(, "printIf": "v")")), {});
    data::MemoryDataSet loose{{{QStringLiteral("v"), FieldKind::Other}}, {}};
    loose.appendRow({QVariant(true)});
    loose.appendRow({QVariant(qlonglong(3))});
    untyped.report->setDataSet(QStringLiteral("M"), &loose);
    try {
        untyped.generate();
        ADD_FAILURE() << "generated";
    } catch (const Error& e) {
        EXPECT_EQ(e.message().toStdString(), "报表 R 的 $.bands[0].printIf 应为真假值,这一行的值是数“3”");
    }
}

// Figures are exact to 15 significant digits: a longer one written in a text is refused when the
// layout is read, and one computed while printing (a value, a total) is an error naming the JSON
// path, never a rounded figure on paper.
TEST(ControlConditions, FiguresBeyondFifteenDigitsAreRefusedNotRounded) {
    const QString text = QStringLiteral(R"({"name": "D", "kind": "detail", "height": 10, "controls": [
        {"name": "T", "kind": "TQRText", "text": "%1", "x": 0, "y": 0, "w": 900, "h": 10}]})");
    try {
        Layout written(text.arg(QStringLiteral("{=123456789012345678}")), team("A", 1));
        ADD_FAILURE() << "read";
    } catch (const Error& e) {
        EXPECT_EQ(e.message().toStdString(),
                  "报表布局 t.layout 无效:$.bands[0].controls[0].text 第 3 个字符处的数 123456789012345678 有 18 位有效数字,"
                  "超过了能准确计算的 15 位");
    }
    const struct {
        const char* text;
        const char* totals;
        const char* message;
    } cases[] = {
        {"{=999999999999999 + n * 999999999999999}", "",
         "报表 R 的 $.bands[0].controls[0].text 第 19 个字符处的值超过 15 位有效数字,无法准确显示"},
        {"{team}", R"([{"name": "S", "function": "sum", "value": "n * 999999999999999 + 0.25"}])",
         "报表 R 的 $.report.totals[0].value 合计 S 超过 15 位有效数字,无法准确计算"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Layout layout(text.arg(QString::fromUtf8(c.text)), team("A", 3), 120, QString::fromUtf8(c.totals));
        try {
            layout.generate();
            ADD_FAILURE() << "generated";
        } catch (const Error& e) {
            EXPECT_EQ(e.message().toStdString(), c.message);
        }
    }
    // Fifteen digits print as they are.
    Layout exact(text.arg(QStringLiteral("{=123456789012345}")), team("A", 1));
    EXPECT_EQ(textsOf(exact.generate(), "T").toStdString(), "123456789012345");
}

}  // namespace
