// SPDX-License-Identifier: Apache-2.0
// What a report without handlers says in the layout format: bands bound to data, groups, linked
// and closing sub-details, summary, print conditions, texts with values, pictures and shapes.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <functional>

#include "EngineTestSupport.h"
#include "app/Error.h"
#include "data/MemoryDataSet.h"
#include "engine/Generation.h"
#include "engine/GenerationError.h"
#include "engine/LayoutFile.h"
#include "engine/PageSelection.h"
#include "render/PdfWriter.h"
#include "engine/Report.h"

using namespace ostrivan;
using data::FieldKind;

namespace {

// Bytes into a file (a picture, a layout), the test failing when it cannot be written.
void writeFile(const QString& path, const QByteArray& bytes) {
    // ASSERT_TRUE needs a void function and returns from this helper alone: the calling test is
    // marked failed but runs on with the file absent.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// EXPECT stands here because ASSERT cannot be used in a function that returns a value. When the
// file does not open, the test is marked failed and the caller gets empty bytes.
QByteArray readFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// A layout of `bands` on a page 100 high (y 10 to 110), master M: dept, team, id, n, note;
// rows S: order_id, m. Written into a folder of its own, as a template would lie.
struct Fixture {
    // Pictures a layout names must be written here before load(), since reading the layout already
    // checks them. The folder goes away with the fixture.
    QTemporaryDir dir;
    // Null until load() has succeeded: generate() and the cases' setup functions dereference it,
    // so load() comes first.
    std::unique_ptr<engine::Report> report;
    // The column order is the order of the parts masterRows() splits from its text; change both
    // together. The report is handed the address of this set, so the set must live as long as the
    // report generates.
    data::MemoryDataSet master{{{QStringLiteral("dept"), FieldKind::Text},
                                {QStringLiteral("team"), FieldKind::Text},
                                {QStringLiteral("id"), FieldKind::Integer},
                                {QStringLiteral("n"), FieldKind::Decimal},
                                {QStringLiteral("note"), FieldKind::Text}},
                               {}};
    data::MemoryDataSet rows{{{QStringLiteral("order_id"), FieldKind::Integer}, {QStringLiteral("m"), FieldKind::Text}},
                             {}};

    // The length goes in first, as %1. The other two are put in by one arg() call, which fills %2
    // and %3 in a single pass, so a percent sign within the extra keys is not taken for the bands'
    // place. `reportExtra` lands right after the margins object and so has to begin with a comma
    // when it isn't empty.
    static QByteArray document(const QString& bands, int length, const QString& reportExtra) {
        return QStringLiteral(R"({"format": "ostrivan-report-layout", "version": 1,
            "report": {"name": "R", "dataSet": "M", "paper": {"width": 1000, "length": %1},
                       "margins": {"top": 10, "bottom": 10, "left": 0, "right": 0}%2},
            "bands": [%3]})")
            .arg(length)
            .arg(reportExtra, bands)
            .toUtf8();
    }
    // Goes through a real file so that the reader is tested too, with relative picture paths
    // resolved against the folder. An Error from the reader leaves `report` as it was and binds
    // nothing, which the layout error tests rely on. The default length of 120 less two margins of
    // 10 leaves room for ten bands of height 10.
    void load(const QString& bands, int length = 120, const QString& reportExtra = {}) {
        const QString path = dir.filePath(QStringLiteral("t.layout"));
        writeFile(path, document(bands, length, reportExtra));
        report = engine::readLayoutFile(path);
        report->setDataSet(QStringLiteral("M"), &master);
        report->setDataSet(QStringLiteral("S"), &rows);
    }
    // Master rows as "dept/team/id/n/note", "" parts being NULL for numbers.
    void masterRows(const QStringList& list) {
        // QStringList::value() gives an empty string for a part that isn't there, so "X/A/1" is a
        // row with id 1, a NULL n and an empty note, and "X/A/" has a NULL id as well. The decimal
        // is handed over as text, so "2.00" arrives with its zeros, which the suppress cases use.
        for (const QString& r : list) {
            const QStringList f = r.split(u'/');
            master.appendRow({f.value(0), f.value(1), f.value(2).isEmpty() ? QVariant() : QVariant(f.value(2).toLongLong()),
                              f.value(3).isEmpty() ? QVariant() : QVariant(f.value(3)), f.value(4)});
        }
    }
    // m is numbered over the whole call and not per order: {1, 3, 1} gives (1, m1), (3, m2), (1,
    // m3). Each row thus stays distinct even where its key repeats.
    void subRows(const QList<int>& orderIds) {
        int i = 0;
        for (int id : orderIds) rows.appendRow({id, QStringLiteral("m%1").arg(++i)});
    }
    // The device lives for this one call and the Document is returned by value. A test may
    // generate more than once from the same fixture, as the filtered group test does.
    engine::Document generate(const engine::GenerateOptions& options = {}) {
        test::MetricsDevice device;
        return engine::generate(*report, device.device(), options);
    }
};

// The message of the error `action` ends with, "<accepted>" when it ends without one.
QString errorOf(const std::function<void()>& action) {
    // Catches Error alone: an exception of another type goes on to GoogleTest and fails the test.
    // Since "<accepted>" matches none of the expected fragments, an input that is wrongly accepted
    // fails as well, and the output says so.
    try {
        action();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<accepted>");
}

// A case of the tables below: a name, what goes in, what comes out (or what the error mentions).
struct Case {
    // Becomes the end of the test's name, where GoogleTest takes letters, digits and underscores,
    // and has to be unique within its table.
    const char* name;
    const char* input;
    const char* expected;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// A layout with its data, and the bands it must place. It has a type of its own because these
// cases need rows and a setup step beside the text going in and out.
struct OrderCase {
    const char* name;
    // Points into one of the strings defined below, which must therefore live as long as the tests
    // run; a temporary's c_str() would dangle.
    const char* bands;
    QStringList master;
    QList<int> sub;
    // Runs after load(), when `report` exists, to switch a band off or set a parameter. nullptr
    // means there is nothing to change.
    std::function<void(Fixture&)> setup;
    // Pages are divided by " | ", each as "number:" followed by name@y in the order placed.
    // "1:D@10 D@20" is page 1 with band D at 10 and again at 20, the top margin being 10.
    const char* expected;
};

class TemplateBandOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(TemplateBandOrder, PagesHoldTheBandsInOrder) {
    const OrderCase& c = GetParam();
    Fixture f;
    f.masterRows(c.master);
    f.subRows(c.sub);
    f.load(QString::fromUtf8(c.bands));
    // A std::function made from nullptr is empty, and calling it would throw, hence the test.
    if (c.setup) c.setup(f);
    // The whole placement is compared as one string, so a band that is missing, surplus, out of
    // order or at another height fails the case and shows both sequences.
    EXPECT_EQ(test::bandSequence(f.generate()).toStdString(), c.expected);
}

// With a height of 10, ten rows fill the body of the default page exactly, from 10 to 110.
const char* kDetail = R"({"name": "D", "kind": "detail", "dataSet": "M", "height": 10})";

// Joins up to four bands with commas, ready to stand inside the layout's "bands" array. Arguments
// left at "" are skipped, as an empty part would leave a stray comma and break the JSON.
QString with(const char* a, const char* b = "", const char* c = "", const char* d = "") {
    QStringList parts;
    for (const char* p : {a, b, c, d})
        if (*p) parts << QString::fromUtf8(p);
    return parts.join(u',');
}

// One level of grouping by team. Rows A, A, B give G@10 D@20 D@30 and then G@40 D@50: the header
// comes with the first row and again where the value differs from the row before.
const std::string groups = with(R"({"name": "G", "kind": "groupHeader", "groupBy": "team", "height": 10})", kDetail)
                               .toStdString();
// Order makes the nesting: G1 by dept is the outer level, G2 by team the inner. The inner header
// is 5 high, so a row following both starts 15 below G1: G1@10 G2@20 D@25.
const std::string nested = with(R"({"name": "G1", "kind": "groupHeader", "groupBy": "dept", "height": 10})",
                                R"({"name": "G2", "kind": "groupHeader", "groupBy": "team", "height": 5})", kDetail)
                               .toStdString();
// S prints the rows whose order_id equals the id of the current master row, wherever they lie in
// the set. With order ids {1, 3, 1}, master row 1 takes the first and third (S@20 S@25), row 2
// none, and row 3 the second (S@50).
const std::string linked =
    with(kDetail, R"({"name": "S", "kind": "subDetail", "dataSet": "S", "linkField": "order_id",
                      "masterField": "id", "height": 5})")
        .toStdString();
// H has no groupBy, which makes it usable as the header of S; it prints anew for each master row.
// The second master row has no linked row, yet printIfEmpty still gives it H@40 and one S@45.
const std::string linkedEmpty =
    with(kDetail, R"({"name": "H", "kind": "groupHeader", "height": 5})",
         R"({"name": "S", "kind": "subDetail", "dataSet": "S", "linkField": "order_id", "masterField": "id",
             "header": "H", "printIfEmpty": true, "height": 5})")
        .toStdString();
// C is a child of D but also the header and link of S, so it doesn't follow each D: it waits with
// S until the last master row is done. Three rows end at 40, then come C@40, S@47, S@57 and the
// summary at 67. With no rows in S the whole block, C included, is left out.
const std::string closing =
    with(kDetail, R"({"name": "C", "kind": "child", "parent": "D", "height": 7})",
         R"({"name": "S", "kind": "subDetail", "dataSet": "S", "header": "C", "link": "C",
             "runs": "afterLastRow", "height": 10})",
         R"({"name": "Z", "kind": "summary", "height": 10})")
        .toStdString();
// A condition may be a single object. With notes "a", "" and "c" the second D is dropped while its
// child prints, so two C follow each other at 20 and 25.
const std::string suppressEmpty =
    with(R"({"name": "D", "kind": "detail", "height": 10, "suppressIf": {"field": "note", "empty": true}})",
         R"({"name": "C", "kind": "child", "parent": "D", "height": 5})")
        .toStdString();
// In a list, one condition that holds is enough. "2.00" equals the JSON number 2, so the
// comparison is by value and not by text; the second row goes for that and the third for team B,
// which leaves D@10 and D@20. A field can be written with its data set or without.
const std::string suppressAny =
    with(R"({"name": "D", "kind": "detail", "height": 10, "suppressIf": [{"field": "M.n", "equals": 2},
             {"field": "team", "equals": "B"}]})")
        .toStdString();
// Of n = 1, 2 and NULL just the row with 2 prints: a NULL counts as not equal to 2 and suppresses
// its row too.
const std::string suppressNot =
    with(R"({"name": "D", "kind": "detail", "height": 10, "suppressIf": {"field": "M.n", "notEquals": 2}})")
        .toStdString();
// The condition compares a parameter with a JSON boolean. True drops the title and D moves up to
// 10; false keeps T@10 and puts D at 20.
const std::string suppressParameter = with(R"({"name": "T", "kind": "title", "height": 10,
    "suppressIf": {"parameter": "HideTitle", "equals": true}})",
                                           kDetail)
                                          .toStdString();

// The header takes 10 to 30 and the footer 100 to 110, which leaves 70 for rows: seven of nine on
// page 1, two on page 2. With the footer disabled an eighth row fits at 100 and one is left for
// page 2.
const std::string footer = with(R"({"name": "P", "kind": "pageHeader", "height": 20})", kDetail,
                                R"({"name": "F", "kind": "pageFooter", "height": 10})")
                               .toStdString();

// Must stay below the strings it points into: objects in one source file are initialised from top
// to bottom, and c_str() is taken while this table is built. The rows read best as arithmetic on
// heights from y 10, a page break falling where the next band would pass 110.
const OrderCase kOrderCases[] = {
    // The footer takes the bottom of every page, the last one too, however much the body left free.
    {"PageFooterAtTheBottomOfEveryPage", footer.c_str(),
     {"X/A/1", "X/A/2", "X/A/3", "X/A/4", "X/A/5", "X/A/6", "X/A/7", "X/A/8", "X/A/9"}, {}, nullptr,
     "1:P@10 D@30 D@40 D@50 D@60 D@70 D@80 D@90 F@100 | 2:P@10 D@30 D@40 F@100"},
    {"DisabledPageFooterFreesItsRoom", footer.c_str(),
     {"X/A/1", "X/A/2", "X/A/3", "X/A/4", "X/A/5", "X/A/6", "X/A/7", "X/A/8", "X/A/9"}, {},
     [](Fixture& f) { f.report->band(QStringLiteral("F"))->enabled = false; },
     "1:P@10 D@30 D@40 D@50 D@60 D@70 D@80 D@90 D@100 | 2:P@10 D@30"},
    {"GroupHeaderWhenTheValueChanges", groups.c_str(), {"X/A/1", "X/A/2", "X/B/3"}, {}, nullptr,
     "1:G@10 D@20 D@30 G@40 D@50"},
    // An outer change restarts the inner group even where its value stays (B, B).
    {"NestedGroupsByOrder", nested.c_str(), {"X/A/1", "X/A/2", "X/B/3", "Y/B/4"}, {}, nullptr,
     "1:G1@10 G2@20 D@25 D@35 G2@45 D@50 G1@60 G2@70 D@75"},
    // Eight rows end at 100: the next group's header would fit, its first row not.
    {"GroupHeaderKeptWithItsFirstRow", groups.c_str(),
     {"X/A/1", "X/A/2", "X/A/3", "X/A/4", "X/A/5", "X/A/6", "X/A/7", "X/A/8", "X/B/9", "X/B/10"}, {}, nullptr,
     "1:G@10 D@20 D@30 D@40 D@50 D@60 D@70 D@80 D@90 | 2:G@10 D@20 D@30"},
    {"LinkedRowsAfterTheirMasterRow", linked.c_str(), {"X/A/1", "X/A/2", "X/A/3"}, {1, 3, 1}, nullptr,
     "1:D@10 S@20 S@25 D@30 D@40 S@50"},
    {"LinkedWithoutRowsPrintsHeaderAndOneEmptyRow", linkedEmpty.c_str(), {"X/A/1", "X/A/2"}, {1}, nullptr,
     "1:D@10 H@20 S@25 D@30 H@40 S@45"},
    {"NullMasterKeyLinksNothing", linked.c_str(), {"X/A/", "X/A/1"}, {1}, nullptr, "1:D@10 D@20 S@30"},
    {"ClosingBlockOnceAfterTheLastRow", closing.c_str(), {"X/A/1", "X/A/2", "X/A/3"}, {7, 8}, nullptr,
     "1:D@10 D@20 D@30 C@40 S@47 S@57 Z@67"},
    {"ClosingBlockWithoutRowsPrintsNothing", closing.c_str(), {"X/A/1", "X/A/2"}, {}, nullptr,
     "1:D@10 D@20 Z@30"},
    // The closing rows keep their header's room: S alone would fit in the 13 left, with C not.
    {"ClosingBlockKeepsItsHeaderInTheRoomTest", closing.c_str(), {"X/A/1", "X/A/2", "X/A/3", "X/A/4", "X/A/5",
                                                                  "X/A/6", "X/A/7", "X/A/8"},
     {7}, nullptr, "1:D@10 D@20 D@30 D@40 D@50 D@60 D@70 D@80 C@90 | 2:S@10 Z@20"},
    {"SummaryAfterAnEmptyMaster", closing.c_str(), {}, {7},
     [](Fixture& f) { f.report->printIfEmpty = true; }, "1:D@10 C@20 S@27 Z@37"},
    // A suppressed band takes no room; its child still follows, as after a cancelled band.
    {"SuppressWhenAFieldIsEmpty", suppressEmpty.c_str(), {"X/A/1/1/a", "X/A/2/2/", "X/A/3/3/c"}, {}, nullptr,
     "1:D@10 C@20 C@25 D@30 C@40"},
    {"SuppressWhenAnyHolds", suppressAny.c_str(), {"X/A/1/1.0", "X/A/2/2.00", "X/B/3/3", "X/C/4/4"}, {}, nullptr,
     "1:D@10 D@20"},
    {"SuppressUnlessEqual", suppressNot.c_str(), {"X/A/1/1", "X/A/2/2", "X/A/3/"}, {}, nullptr, "1:D@10"},
    {"ParameterSuppresses", suppressParameter.c_str(), {"X/A/1"}, {},
     [](Fixture& f) { f.report->parameters.insert(QStringLiteral("HideTitle"), true); }, "1:D@10"},
    {"ParameterLeavesTheBand", suppressParameter.c_str(), {"X/A/1"}, {},
     [](Fixture& f) { f.report->parameters.insert(QStringLiteral("HideTitle"), false); }, "1:T@10 D@20"},
};

// A lambda names the tests here because caseName() takes the parameter info of a Case, and these
// parameters are of another type.
INSTANTIATE_TEST_SUITE_P(Engine, TemplateBandOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Writes each entry as level:band=value, then its page and its rows. Pages count from 1, rows from
// 0, and the last row is included: "0:G1=X p1 r0-2" is the outer group X on page 1 covering the
// first three rows.
QString groupList(const engine::Document& doc) {
    QStringList out;
    for (const engine::GroupEntry& g : doc.groups)
        out << QStringLiteral("%1:%2=%3 p%4 r%5-%6").arg(g.level).arg(g.band, g.value).arg(g.page).arg(g.firstRow).arg(g.lastRow);
    return out.join(u' ');
}

// The seven rows are chosen to split group Y. The sixth row ends at 105, so the header and first
// row of team C, 15 together, go to page 2. Y itself keeps page 1, where it began, and covers rows
// 3 to 6 across the break.
TEST(TemplateGroups, TheDocumentListsEachGroupWithItsPageAndRows) {
    Fixture f;
    f.masterRows({"X/A/1", "X/A/2", "X/B/3", "Y/B/4", "Y/B/5", "Y/B/6", "Y/C/7"});
    f.load(QString::fromStdString(nested));
    const engine::Document doc = f.generate();
    ASSERT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(groupList(doc).toStdString(),
              "0:G1=X p1 r0-2 1:G2=A p1 r0-1 1:G2=B p1 r2-2 0:G1=Y p1 r3-6 1:G2=B p1 r3-5 1:G2=C p2 r6-6");
}

// Drill-down: one group alone, found by the rows its entry covers.
TEST(TemplateGroups, AFilteredGenerationShowsOneGroupAlone) {
    Fixture f;
    f.masterRows({"X/A/1", "X/A/2", "X/B/3", "Y/B/4", "Y/C/5"});
    f.load(QString::fromStdString(nested));
    const engine::Document all = f.generate();
    // Entries come in the order the groups begin: X, its A and B, then Y at index 3. The value is
    // checked next, so a change in that order fails clearly and doesn't filter by the wrong rows.
    const engine::GroupEntry y = all.groups[3];
    ASSERT_EQ(y.value, QStringLiteral("Y"));
    // The filter is asked with the row's number in the master, the same numbering the entry uses,
    // so both bounds are included in the test.
    const engine::Document one =
        f.generate({{}, [&](int row) { return row >= y.firstRow && row <= y.lastRow; }});
    // The chosen group starts afresh at the top of page 1, with its outer and inner headers, as if
    // the rows before it did not exist.
    EXPECT_EQ(test::bandSequence(one).toStdString(), "1:G1@10 G2@20 D@25 G2@35 D@40");
    // Row numbers stay those of the full master, 3 and 4, and do not restart at 0. An entry of a
    // filtered document can therefore be used for a further filter.
    EXPECT_EQ(groupList(one).toStdString(), "0:G1=Y p1 r3-4 1:G2=B p1 r3-3 1:G2=C p1 r4-4");
}

// The text of a control on page `page` (1-based), its lines joined.
QString shownText(const engine::Document& doc, int page, const char* control) {
    const auto items = test::itemsOf(doc.pages[size_t(page - 1)], QString::fromLatin1(control), engine::ItemKind::Text);
    if (items.empty()) return QStringLiteral("<none>");
    QStringList lines;
    for (const engine::TextLine& l : items.front()->text->lines) lines << l.text;
    return lines.join(u'|');
}

// A text as a JSON string, quotes and all.
QString jsonText(const QString& text) {
    // QJsonDocument takes an array or object at the top, so the text is wrapped in an array and
    // the brackets are cut off again: ["a"] becomes "a" with its quotes. This leaves the escaping
    // of quotes, backslashes and control characters to Qt.
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

class TemplateText : public ::testing::TestWithParam<Case> {};

TEST_P(TemplateText, PutsInTheValues) {
    const Case& c = GetParam();
    Fixture f;
    // The single row that supplies the expected values: dept, team, id 12, n 1234.5 and a note.
    f.masterRows({"研发/机修班/12/1234.5/备注"});
    // No band runs over S in this layout, yet {S.m} has to show m1, the text of this one row.
    f.subRows({12});
    // wordWrap is off and the box as wide as the page, so each value comes back as one line
    // without a "|" from shownText().
    const QString control = QStringLiteral(R"({"name": "T", "kind": "TQRText", "x": 0, "y": 0, "w": 1000, "h": 40,
        "wordWrap": false, "text": %1})")
                                .arg(jsonText(QString::fromUtf8(c.input)));
    f.load(QStringLiteral(R"({"name": "D", "kind": "detail", "height": 50, "controls": [%1]})").arg(control));
    // Three types of parameter, an integer, a date and a number, since a format is applied
    // according to the value.
    f.report->parameters.insert(QStringLiteral("Id"), 12);
    f.report->parameters.insert(QStringLiteral("Day"), QDate(2026, 12, 18));
    f.report->parameters.insert(QStringLiteral("Rate"), 0.125);
    // "Today" is the generation's: the day it began or the day it ended (a run over midnight).
    const QDate before = QDate::currentDate();
    const QString shown = shownText(f.generate(), 1, "T");
    const QDate after = QDate::currentDate();
    QStringList expected;
    // Both days are as a rule the same and then give one candidate; over midnight there are two,
    // and either one is right.
    for (const QDate& day : {before, after}) {
        QString text = QString::fromUtf8(c.expected);
        text.replace(QStringLiteral("<today>"), day.toString(QStringLiteral("yyyy-MM-dd")));
        if (!expected.contains(text)) expected << text;
    }
    EXPECT_TRUE(expected.contains(shown)) << shown.toStdString() << " is none of " << expected.join(u',').toStdString();
}

// In a date format mm is the month: "yyyy年mm月dd日" gives 12月 for December. Doubled braces stand for
// one, so "{{{team}}}" reads as a literal brace, the field {team}, and a literal closing brace.
// The mask 0.00 adds zeros to 1234.5, while {n} without a mask shows it as it is.
const Case kTextCases[] = {
    {"Literal", "维修派工单", "维修派工单"},
    {"FieldOfTheBandsDataSet", "班组:{team}", "班组:机修班"},
    {"FieldOfANamedDataSet", "{M.dept}-{S.m}", "研发-m1"},
    {"FieldWithMask", "{M.n:0.00} / {n}", "1234.50 / 1234.5"},
    {"FieldWithThousands", "{n:#,##0.00}", "1,234.50"},
    {"Parameter", "单号 {?Id}", "单号 12"},
    {"ParameterDateFormat", "{?Day:yyyy年mm月dd日}", "2026年12月18日"},
    {"ParameterNumberMask", "{?Rate:0.0}", "0.1"},
    {"PrintDate", "{@PrintDate}", "<today>"},
    {"PrintDateFormat", "{@PrintDate:yyyy-mm-dd}", "<today>"},
    {"EscapedBraces", "{{team}} {{{team}}}", "{team} {机修班}"},
    {"PageNumber", "第 {@PageNumber} 页", "第 1 页"},
    {"PageCount", "{@PageNumber}/{@PageCount}", "1/1"},
};

INSTANTIATE_TEST_SUITE_P(Engine, TemplateText, ::testing::ValuesIn(kTextCases), caseName);

// TEST may share the name of the parameterised class, since the instantiated suite is called
// Engine/TemplateText and this one TemplateText.
TEST(TemplateText, PrintTimeIsTheGenerationsClock) {
    Fixture f;
    f.masterRows({"X/A/1"});
    f.load(R"({"name": "D", "kind": "detail", "height": 50, "controls": [{"name": "T", "kind": "TQRText",
        "x": 0, "y": 0, "w": 1000, "h": 40, "text": "{@PrintDate:yyyy-MM-dd} {@PrintTime:hh:nn:ss}"}]})");
    const QDateTime before = QDateTime::currentDateTime();
    const engine::Document doc = f.generate();
    const QDateTime after = QDateTime::currentDateTime();
    // The report's format writes minutes as nn, Qt's as mm, so the two patterns differ although
    // they describe the same text.
    const QDateTime shown = QDateTime::fromString(shownText(doc, 1, "T"), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    ASSERT_TRUE(shown.isValid()) << shownText(doc, 1, "T").toStdString();
    // The text holds whole seconds, so the lower bound is cut to its second too: begun at
    // 10:00:00.700, the report may show 10:00:00. The upper bound needs no such care, as cutting
    // makes the shown time earlier.
    EXPECT_GE(shown, before.addMSecs(-before.time().msec()));
    EXPECT_LE(shown, after);
}

// The page count is known only at the end: every page shows it, aligned as if known from the start.
TEST(TemplateText, PageCountIsRightOnEveryPageAndStaysAligned) {
    Fixture f;
    QStringList rows;
    // A page of 210 has a body of 190; the header takes 50 and leaves 140, or 28 rows of 5. Eleven
    // full pages and one more row make 12 pages, so that both the page number and the count reach
    // two digits.
    for (int i = 0; i < 28 * 11 + 1; ++i) rows << QStringLiteral("X/A/%1").arg(i);
    f.masterRows(rows);
    f.load(QStringLiteral(R"({"name": "P", "kind": "pageHeader", "height": 50, "controls": [
        {"name": "R", "kind": "TQRText", "x": 100, "y": 0, "w": 800, "h": 40, "alignment": "right",
         "text": "第 {@PageNumber} 页 共 {@PageCount} 页"},
        {"name": "A", "kind": "TQRText", "x": 100, "y": 0, "w": 800, "h": 40, "alignment": "right", "autoSize": true,
         "frame": "all", "text": "{@PageNumber}/{@PageCount}"}]}, {"name": "D", "kind": "detail", "height": 5})"),
           210);
    const engine::Document doc = f.generate();
    ASSERT_EQ(doc.pageCount(), 12);
    for (int p = 1; p <= 12; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(shownText(doc, p, "R"), QStringLiteral("第 %1 页 共 12 页").arg(p));
        EXPECT_EQ(shownText(doc, p, "A"), QStringLiteral("%1/12").arg(p));
        const engine::Item& right = test::textOf(doc.pages[size_t(p - 1)], QStringLiteral("R"));
        const engine::TextLine& line = right.text->lines[0];
        // Both boxes run from 100 to 900. The line's x is relative to its item, so the sum is the
        // right end of the text on the page, which must still be 900 after the final count was put
        // in.
        EXPECT_NEAR(right.x + line.x + line.width, 900, 0.01);
        // An auto-sized box keeps its right edge, its frame drawn around the final width.
        const engine::Item& sized = test::textOf(doc.pages[size_t(p - 1)], QStringLiteral("A"));
        EXPECT_NEAR(sized.x + sized.w, 900, 0.01);
        // The box is exactly as wide as its text, so it must have been sized again for the final
        // count and not kept the width of a placeholder.
        EXPECT_NEAR(sized.w, sized.text->lines[0].width, 0.01);
        // Its white box (it lies over R) and its frame, all on the final box.
        const auto frame = test::itemsOf(doc.pages[size_t(p - 1)], QStringLiteral("A"), engine::ItemKind::Fill);
        // One white background and the four sides of the frame. The background comes first, since
        // fills are painted in order and it would cover the frame otherwise.
        ASSERT_EQ(frame.size(), 5u);
        EXPECT_FALSE(frame[0]->black);
        EXPECT_NEAR(frame[0]->x, sized.x, 0.01);
        EXPECT_NEAR(frame[0]->w, sized.w, 0.01);
        EXPECT_TRUE(frame[1]->black);
        EXPECT_NEAR(frame[1]->x, sized.x, 0.01);
        EXPECT_NEAR(frame[1]->w, sized.w, 0.01);
    }
    // Two digits are wider than one: the auto-sized box of page 10 starts further left.
    EXPECT_LT(test::textOf(doc.pages[9], QStringLiteral("A")).x, test::textOf(doc.pages[0], QStringLiteral("A")).x);
}

// A picture file beside the layout: left half red, right half blue; optionally a transparent band.
void writePicture(const QString& path, const char* format, bool transparentTop = false) {
    // RGB32 has no alpha channel, so ARGB32 is used when the top 20 of the 100 rows are to be
    // transparent. The size gives a ratio of 2:1, from which the fitting cases are worked out.
    QImage image(200, 100, transparentTop ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            image.setPixel(x, y, transparentTop && y < 20 ? qRgba(0, 0, 0, 0) : x < 100 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    ASSERT_TRUE(image.save(path, format));
}

// An empty `fit` leaves the key out and so tests the default; it isn't written as an empty value.
// The band is 1000 high, so the page given to load() must be at least 1020 long for it to fit, and
// each row then takes a page of length 1200 for itself.
QString pictureBand(const QString& picture, const char* fit, int w = 1000, int h = 1000) {
    return QStringLiteral(R"({"name": "D", "kind": "detail", "height": 1000, "controls": [
        {"name": "P", "kind": "TQRImage", "x": 0, "y": 0, "w": %1, "h": %2, "picture": %3%4}]})")
        .arg(w)
        .arg(h)
        .arg(jsonText(picture), *fit ? QStringLiteral(", \"fit\": \"%1\"").arg(QString::fromLatin1(fit)) : QString());
}

struct FitCase {
    const char* name;
    const char* file;
    const char* fit;
    // The control's box as written in the layout, which the picture may fill just in part.
    int w, h;
    float x, y, dw, dh;  // drawn box, page-absolute
};

class TemplatePicture : public ::testing::TestWithParam<FitCase> {};

TEST_P(TemplatePicture, IsFittedIntoItsBox) {
    const FitCase& c = GetParam();
    Fixture f;
    f.masterRows({"X/A/1"});
    writePicture(f.dir.filePath(QStringLiteral("logo.png")), "PNG");
    writePicture(f.dir.filePath(QStringLiteral("photo.jpg")), "JPEG");
    // 1200 less the margins leaves 1180 for the band of 1000, so the whole box lies on page 1 with
    // its top at 10.
    f.load(pictureBand(QString::fromLatin1(c.file), c.fit, c.w, c.h), 1200);
    const engine::Document doc = f.generate();
    const auto pictures = test::itemsOf(doc.pages[0], QStringLiteral("P"), engine::ItemKind::Picture);
    ASSERT_EQ(pictures.size(), 1u);
    const engine::Item& p = *pictures[0];
    EXPECT_NEAR(p.x, c.x, 0.01);
    EXPECT_NEAR(p.y, c.y, 0.01);
    EXPECT_NEAR(p.w, c.dw, 0.01);
    EXPECT_NEAR(p.h, c.dh, 0.01);
    // An item refers to its picture by index into the document's list. The stored picture keeps
    // its own 200 by 100 pixels; fitting changes the drawn box alone.
    ASSERT_EQ(doc.pictures.size(), 1u);
    EXPECT_EQ(doc.pictures[size_t(p.picture)].size(), QSize(200, 100));
}

// The 2:1 picture is made as large as the box allows and centred. In 1000 by 1000 it becomes 1000
// by 500, its top at 10 + (1000 - 500) / 2 = 260. In 1000 by 100 the height limits it to 200 by
// 100, placed at x = (1000 - 200) / 2 = 400. Stretching fills the box and gives up the ratio.
const FitCase kFitCases[] = {
    {"ProportionalInASquare", "logo.png", "", 1000, 1000, 0, 260, 1000, 500},
    {"ProportionalInATallBox", "logo.png", "proportional", 400, 1000, 0, 410, 400, 200},
    {"ProportionalInAWideBox", "photo.jpg", "", 1000, 100, 400, 10, 200, 100},
    {"Stretched", "logo.png", "stretch", 1000, 300, 0, 10, 1000, 300},
};

INSTANTIATE_TEST_SUITE_P(Engine, TemplatePicture, ::testing::ValuesIn(kFitCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Our PDF holds the picture as an image XObject (its alpha as a soft mask), drawn where the
// Document put it: poppler lists it and renders its colours there.
TEST(TemplatePicture, OurPdfEmbedsAndDrawsIt) {
    // Two rows of 500 fit on one page of 1200, at 10 to 510 and 510 to 1010, so one page draws the
    // same picture twice.
    Fixture f;
    f.masterRows({"X/A/1", "X/A/2"});
    writePicture(f.dir.filePath(QStringLiteral("logo.png")), "PNG", true);
    f.load(QStringLiteral(R"({"name": "D", "kind": "detail", "height": 500, "controls": [
        {"name": "P", "kind": "TQRImage", "x": 0, "y": 0, "w": 1000, "h": 500, "picture": "logo.png"}]})"),
           1200);
    const engine::Document doc = f.generate();
    ASSERT_EQ(doc.pageCount(), 1);
    const QString pdf = f.dir.filePath(QStringLiteral("out.pdf"));
    {
        // The inner scope closes the file, which writes out what is still buffered, before the
        // poppler tools open it.
        QFile out(pdf);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        render::writePdf(doc, out, QStringLiteral("picture"));
    }
    test::checkPdfStructure(pdf);
    // Empty lines are dropped so that the line count below is that of the header, the rule and the
    // images.
    const QStringList list = test::toolOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                 .split(u'\n', Qt::SkipEmptyParts);
    // Header, rule, then one image and its soft mask: written once though drawn twice.
    ASSERT_EQ(list.size(), 2 + 4) << list.join(u'\n').toStdString();
    EXPECT_TRUE(list[2].contains(QStringLiteral("image"))) << list[2].toStdString();
    EXPECT_TRUE(list[2].contains(QStringLiteral(" 200 ")) && list[2].contains(QStringLiteral(" 100 ")));
    EXPECT_TRUE(list[3].contains(QStringLiteral("smask"))) << list[3].toStdString();
    // The first column is the page number: the second drawing is on page 1 as well.
    EXPECT_EQ(list[4].section(u' ', 0, 0, QString::SectionSkipEmpty), QStringLiteral("1"));
    // With -singlefile the tool adds ".png" to the output name without a page number. The PDF's
    // own path serves as that name, so the image is out.pdf.png.
    test::toolOutput(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"),
                                                  QStringLiteral("-singlefile"), pdf, pdf});
    const QImage page(pdf + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    // 254 dpi: one pixel per tenth of a millimetre. The first picture's box is y 10..510.
    EXPECT_EQ(page.pixelColor(250, 300).name(), QStringLiteral("#ff0000"));
    EXPECT_EQ(page.pixelColor(750, 300).name(), QStringLiteral("#0000ff"));
    EXPECT_EQ(page.pixelColor(250, 40).name(), QStringLiteral("#ffffff"));  // transparent top
    EXPECT_EQ(page.pixelColor(750, 800).name(), QStringLiteral("#0000ff"));  // the second row's
}

// A print of some pages, several copies, draws the pictures of those pages as the whole document
// does (the selection once lost them and the writer left the boxes empty without a word).
TEST(TemplatePicture, APageRangeInCopiesKeepsItsPictures) {
    Fixture f;
    f.masterRows({"X/A/1", "X/A/2", "X/A/3"});
    writePicture(f.dir.filePath(QStringLiteral("logo.png")), "PNG");
    // A band of 1000 fills its page, so three rows make three pages with one picture on each.
    f.load(pictureBand(QStringLiteral("logo.png"), "stretch", 1000, 300), 1200);
    const engine::Document doc = f.generate();
    ASSERT_EQ(doc.pageCount(), 3);
    // Pages 2 to 3 in two copies make four pages, while the pictures' list still belongs to the
    // whole document. This picture has no alpha, so no soft masks add lines to the list checked
    // below.
    const engine::Document chosen = engine::selectPages(doc, 2, 3, 2, false);
    ASSERT_EQ(chosen.pageCount(), 4);
    const QString pdf = f.dir.filePath(QStringLiteral("range.pdf"));
    {
        QFile out(pdf);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        render::writePdf(chosen, out, QStringLiteral("range"));
    }
    test::checkPdfStructure(pdf);
    const QStringList list = test::toolOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                 .split(u'\n', Qt::SkipEmptyParts);
    // Header, rule, then the picture on each of the four pages.
    ASSERT_EQ(list.size(), 2 + 4) << list.join(u'\n').toStdString();
    // The first column must run from 1 to 4, which shows that each page has its picture and none
    // has two.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list[2 + i].section(u' ', 0, 0, QString::SectionSkipEmpty), QString::number(i + 1))
            << list[2 + i].toStdString();
}

struct ShapeCase {
    const char* name;
    // Put in straight after the height, so it begins with a comma, or is empty for the defaults.
    const char* shape;  // the keys after kind
    // Compared by index, so the order in which the sides are drawn is part of what is tested. The
    // coordinates are those of the page, with the top margin included.
    std::vector<std::array<float, 4>> fills;  // x, y, w, h of the black fills
    // Whether the line is placed as a Rule item, which has no entry in `fills`.
    bool rule;
};

class TemplateShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(TemplateShape, DrawsItsLines) {
    const ShapeCase& c = GetParam();
    Fixture f;
    f.masterRows({"X/A/1"});
    f.load(QStringLiteral(R"({"name": "D", "kind": "detail", "height": 100, "controls": [
        {"name": "S", "kind": "TQRShape", "x": 100, "y": 20, "w": 400, "h": 60%1}]})")
               .arg(QString::fromUtf8(c.shape)),
           200);
    // A copy of the page: the Document is a temporary that is gone after this statement, and the
    // items found below are looked up in the page.
    const engine::Page page = f.generate().pages[0];
    const auto fills = test::itemsOf(page, QStringLiteral("S"), engine::ItemKind::Fill);
    ASSERT_EQ(fills.size(), c.fills.size());
    for (size_t i = 0; i < fills.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(fills[i]->black);
        EXPECT_NEAR(fills[i]->x, c.fills[i][0], 0.01);
        EXPECT_NEAR(fills[i]->y, c.fills[i][1], 0.01);
        EXPECT_NEAR(fills[i]->w, c.fills[i][2], 0.01);
        EXPECT_NEAR(fills[i]->h, c.fills[i][3], 0.01);
    }
    EXPECT_EQ(test::itemsOf(page, QStringLiteral("S"), engine::ItemKind::Rule).size(), c.rule ? 1u : 0u);
}

// One point in tenths of a millimetre, the layout's unit: 254 / 72 is about 3.53.
constexpr float kPt = 254.0f / 72.0f;
// The box is at x 100 to 500 and, with the margin of 10, at y 30 to 90. A line is centred in it: 2
// points wide around y 60 starts at 60 - kPt and is 2 * kPt high. A rectangle keeps its pen
// inside, so the bottom side starts at 90 less the pen's width. Its sides come as top, bottom,
// left, right.
const ShapeCase kShapeCases[] = {
    {"HorizontalHairline", "", {}, true},
    {"HorizontalWithPen", R"(, "shape": "qrsHorLine", "penWidth": 2)", {{100, 60 - kPt, 400, 2 * kPt}}, false},
    {"VerticalOnePoint", R"(, "shape": "qrsVertLine")", {{300 - kPt / 2, 30, kPt, 60}}, false},
    {"RectangleInsideItsBox", R"(, "shape": "qrsRectangle", "penWidth": 0.5)",
     {{100, 30, 400, kPt / 2}, {100, 90 - kPt / 2, 400, kPt / 2}, {100, 30, kPt / 2, 60}, {500 - kPt / 2, 30, kPt / 2, 60}},
     false},
};

INSTANTIATE_TEST_SUITE_P(Engine, TemplateShape, ::testing::ValuesIn(kShapeCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

class TemplateLayoutErrors : public ::testing::TestWithParam<Case> {};

// The full set of picture files is made for each case, good and bad ones, so that a case differs
// from the others by its layout alone. A case about a wrong key can name logo.png and fail for the
// key, not for a missing file.
TEST_P(TemplateLayoutErrors, NameTheFileAndTheEntry) {
    const Case& c = GetParam();
    Fixture f;
    const QString logo = f.dir.filePath(QStringLiteral("logo.png"));
    writePicture(logo, "PNG");
    writePicture(f.dir.filePath(QStringLiteral("photo.jpg")), "JPEG");
    writeFile(f.dir.filePath(QStringLiteral("fake.png")), "not a picture");
    {
        QFile big(f.dir.filePath(QStringLiteral("big.png")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // A correct PNG signature, so that the file is refused for its size and not as something
        // other than a picture. 17 MiB is just over the limit of 16777216 bytes, which is 16 MiB.
        big.write("\x89PNG\r\n\x1a\n");
        ASSERT_TRUE(big.resize(17 * 1024 * 1024));  // sparse: quick to make
    }
    // A PNG cut short, one with a byte changed inside a chunk, a JPEG without its end.
    const QByteArray png = readFile(logo);
    // 60 bytes still hold the 8-byte signature and the 25-byte header chunk, so the file begins as
    // a proper PNG and the damage shows just further on.
    writeFile(f.dir.filePath(QStringLiteral("cut.png")), png.left(60));
    QByteArray changed = png;
    // XOR with a value other than zero changes the byte whatever it was; writing a fixed value
    // might leave it the same.
    changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 0x55);
    writeFile(f.dir.filePath(QStringLiteral("damaged.png")), changed);
    const QByteArray jpg = readFile(f.dir.filePath(QStringLiteral("photo.jpg")));
    writeFile(f.dir.filePath(QStringLiteral("cut.jpg")), jpg.left(jpg.size() - 40));
    // A folder of its own for the link's target. The name link.png is a plain relative path
    // without "..", so the link must be followed to find that the picture lies elsewhere.
    QTemporaryDir outside;
    writePicture(outside.filePath(QStringLiteral("secret.png")), "PNG");
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("secret.png")), f.dir.filePath(QStringLiteral("link.png"))));
    const QString message = errorOf([&] { f.load(QString::fromUtf8(c.input)); });
    // The start is checked apart from the case's own fragment: whatever is wrong, the message has
    // to name the layout file with its full path.
    EXPECT_TRUE(message.startsWith(QStringLiteral("报表布局 ") + f.dir.filePath(QStringLiteral("t.layout")) +
                                   QStringLiteral(" 无效:")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected))) << message.toStdString();
}

// The raw string ends at the first )" and so includes the quote that opens the JSON value; the
// second one begins with the closing quote. The argument goes between them by literal
// concatenation without JSON escaping, so a backslash in the path takes four in the source: two
// for C++ and two for JSON.
#define PICTURE(file) R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "P", "kind": "TQRImage", "x": 0, "y": 0, "w": 10, "h": 10, "picture": ")" file R"("}]})"
#define TEXT(text) R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "T", "kind": "TQRText", "x": 0, "y": 0, "w": 10, "h": 10, "text": ")" text R"("}]})"

// The expected texts are fragments, most with the JSON path of the entry at fault, where indexes
// count from 0. Characters within a text count from 1: in "a}b" the lone brace is the second.
// Changing the wording of a message means changing it here too.
const Case kBadCases[] = {
    {"PictureMissing", PICTURE("none.png"), "$.bands[0].controls[0].picture 图片文件"},
    {"PictureNotAnImage", PICTURE("fake.png"), "fake.png”不是 PNG 或 JPEG 图片"},
    {"PictureTooLarge", PICTURE("big.png"), "文件大于 16777216 字节"},
    {"PictureCutShort", PICTURE("cut.png"), "cut.png”是损坏或不完整的 PNG 图片"},
    {"PictureDamaged", PICTURE("damaged.png"), "damaged.png”是损坏或不完整的 PNG 图片"},
    {"JpegCutShort", PICTURE("cut.jpg"), "cut.jpg”是损坏或不完整的 JPEG 图片"},
    {"PictureAbsolute", PICTURE("/etc/passwd"), "$.bands[0].controls[0].picture 图片路径“/etc/passwd”应为"},
    {"PictureUpwards", PICTURE("../logo.png"), "应为布局文件所在文件夹下的相对路径"},
    {"PictureWindowsUpwards", PICTURE("img\\\\..\\\\..\\\\logo.png"), "相对路径"},
    {"PictureDrive", PICTURE("c:/logo.png"), "相对路径"},
    {"PictureThroughALinkOutside", PICTURE("link.png"), "位于布局文件所在文件夹之外"},
    {"PictureFitUnknown",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "P", "kind": "TQRImage", "x": 0, "y": 0, "w": 10, "h": 10, "picture": "logo.png", "fit": "zoom"}]})",
     "$.bands[0].controls[0].fit 的值“zoom”应为 proportional、stretch 之一"},
    {"PictureOnALabel",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "L", "kind": "TQRLabel", "x": 0, "y": 0, "w": 10, "h": 10, "picture": "logo.png"}]})",
     "$.bands[0].controls[0].picture 只用于 TQRImage 控件"},
    {"TextUnclosed", TEXT("{M.team"), "$.bands[0].controls[0].text 第 1 个字符的“{”没有配对的“}”"},
    {"TextLoneClose", TEXT("a}b"), "第 2 个字符的“}”没有配对"},
    {"TextNested", TEXT("{a{b}}"), "没有配对的“}”"},
    {"TextUnknownSpecial", TEXT("{@Today}"), "“{@Today}”未知"},
    {"TextPageCountFormat", TEXT("{@PageCount:000}"), "不带格式"},
    {"TextEmptyPlaceholder", TEXT("{}"), "“{}”应为"},
    {"TextNoParameterName", TEXT("{?}"), "缺少参数名"},
    {"TextOnADataField",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "F", "kind": "TQRDBText", "field": "a", "x": 0, "y": 0, "w": 10, "h": 10, "text": "{a}"}]})",
     "$.bands[0].controls[0].text 只用于 TQRText、TQRRichText 或 TQRBarcode 控件"},
    {"CaptionOnAText",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "T", "kind": "TQRText", "x": 0, "y": 0, "w": 10, "h": 10, "text": "a", "caption": "b"}]})",
     "$.bands[0].controls[0].caption 不用于 TQRText 控件"},
    {"FieldOnAPicture",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "P", "kind": "TQRImage", "x": 0, "y": 0, "w": 10, "h": 10, "picture": "logo.png", "field": "logo"}]})",
     "$.bands[0].controls[0].field 图片控件的字段需要 \"version\": 2"},
    {"PenOnALabel",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "L", "kind": "TQRLabel", "x": 0, "y": 0, "w": 10, "h": 10, "penWidth": 1}]})",
     "penWidth 只用于 TQRShape 控件"},
    {"PenTooWide",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "S", "kind": "TQRShape", "shape": "qrsRectangle", "x": 0, "y": 0, "w": 10, "h": 10, "penWidth": 50}]})",
     "$.bands[0].controls[0].penWidth 应为 0.1 到 20 之间的磅数"},
    {"ShapeUnknown",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "S", "kind": "TQRShape", "shape": "qrsCircle", "x": 0, "y": 0, "w": 10, "h": 10}]})",
     "“qrsCircle”不受支持"},
    {"GroupByOnADetail", R"({"name": "D", "kind": "detail", "height": 10, "groupBy": "team"})",
     "$.bands[0].groupBy 只用于 groupHeader 类型的带"},
    {"GroupHeaderWithoutField", R"({"name": "G", "kind": "groupHeader", "height": 10})", "$.bands[0].groupBy 缺少"},
    {"GroupedBandAsHeader",
     R"({"name": "G", "kind": "groupHeader", "groupBy": "team", "height": 10}, {"name": "S", "kind": "subDetail", "dataSet": "S", "header": "G", "height": 10})",
     "$.bands[1].header “G”按字段分组"},
    {"LinkFieldAlone", R"({"name": "S", "kind": "subDetail", "dataSet": "S", "linkField": "order_id", "height": 10})",
     "$.bands[0].masterField 缺少"},
    {"LinkFieldOnADetail", R"({"name": "D", "kind": "detail", "height": 10, "linkField": "a", "masterField": "b"})",
     "$.bands[0].linkField 只用于 subDetail 类型的带"},
    {"LinkedClosingBlock",
     R"({"name": "S", "kind": "subDetail", "dataSet": "S", "linkField": "order_id", "masterField": "id", "runs": "afterLastRow", "height": 10})",
     "$.bands[0].linkField 不能用于 runs 为 afterLastRow 的带"},
    {"RunsUnknown", R"({"name": "S", "kind": "subDetail", "dataSet": "S", "runs": "sometimes", "height": 10})",
     "$.bands[0].runs 的值“sometimes”应为 everyRow、afterLastRow 之一"},
    {"DetailOfAnotherDataSet", R"({"name": "D", "kind": "detail", "dataSet": "Other", "height": 10})",
     "$.bands[0].dataSet “Other”与报表的主数据集“M”不同"},
    {"ConditionBothSubjects",
     R"({"name": "D", "kind": "detail", "height": 10, "suppressIf": {"field": "a", "parameter": "b", "empty": true}})",
     "$.bands[0].suppressIf 应有 field 或 parameter 之一"},
    {"ConditionNoTest", R"({"name": "D", "kind": "detail", "height": 10, "suppressIf": {"field": "a"}})",
     "$.bands[0].suppressIf 应有 empty、equals 或 notEquals 之一"},
    {"ConditionTwoTests",
     R"({"name": "D", "kind": "detail", "height": 10, "suppressIf": {"field": "a", "empty": true, "equals": 1}})",
     "应有 empty、equals 或 notEquals 之一"},
    {"ConditionObjectValue",
     R"({"name": "D", "kind": "detail", "height": 10, "suppressIf": [{"field": "a", "empty": false}, {"parameter": "p", "equals": {}}]})",
     "$.bands[0].suppressIf[1].equals 应为文本、数或 true / false"},
    {"ConditionUnknownKey",
     R"({"name": "D", "kind": "detail", "height": 10, "suppressIf": {"field": "a", "matches": "x.*"}})",
     "$.bands[0].suppressIf.matches 是未知的项"},
    {"ConditionBadField", R"({"name": "D", "kind": "detail", "height": 10, "suppressIf": {"field": "M.", "empty": true}})",
     "$.bands[0].suppressIf.field 应为"},
    {"ConditionEmptyNotBoolean", R"({"name": "D", "kind": "detail", "height": 10, "suppressIf": {"field": "a", "empty": 1}})",
     "$.bands[0].suppressIf.empty 应为 true 或 false"},
    {"SummaryUnknownKind", R"({"name": "Z", "kind": "footer", "height": 10})", "的带类型“footer”未知"},
};

#undef PICTURE
#undef TEXT

INSTANTIATE_TEST_SUITE_P(Engine, TemplateLayoutErrors, ::testing::ValuesIn(kBadCases), caseName);

class MisspeltNames : public ::testing::TestWithParam<Case> {};

// A name the data or the parameters lack would blank a text or suppress every row unnoticed, and a
// data set that is not bound would print nothing: the generation ends at once, naming it.
TEST_P(MisspeltNames, EndTheGenerationNamingThem) {
    const Case& c = GetParam();
    Fixture f;
    f.masterRows({"X/A/1"});
    // Stands outside errorOf(): these layouts are well formed and must load. The names can be
    // checked only once data and parameters are bound, so the error has to come from generate().
    f.load(QString::fromUtf8(c.input));
    // Lets a case use one parameter that exists beside one that does not, so the message must pick
    // out the right one.
    f.report->parameters.insert(QStringLiteral("Known"), 1);
    const QString message = errorOf([&] { f.generate(); });
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected))) << message.toStdString();
}

// Team in "{Team}{tem}" is found as the column team, so case does not matter in field names and
// the error is about tem. A field without a data set is looked up in the set of its band, S for
// the sub-detail.
const Case kNameCases[] = {
    {"FieldInAText", R"({"name": "D", "kind": "detail", "height": 50, "controls": [{"name": "T", "kind": "TQRText",
        "x": 0, "y": 0, "w": 100, "h": 40, "text": "[{M.nosuch}]"}]})",
     "报表 R 的 T 读取的字段 nosuch 不在数据集 M 中"},
    {"FieldOfTheBandInAText", R"({"name": "D", "kind": "detail", "height": 50, "controls": [{"name": "T", "kind": "TQRText",
        "x": 0, "y": 0, "w": 100, "h": 40, "text": "{Team}{tem}"}]})",
     "T 读取的字段 tem 不在数据集 M 中"},
    {"FieldOfASubDetailInACondition",
     R"({"name": "D", "kind": "detail", "height": 10}, {"name": "S", "kind": "subDetail", "dataSet": "S", "height": 10,
        "suppressIf": {"field": "nosuch", "empty": true}})",
     "S 读取的字段 nosuch 不在数据集 S 中"},
    {"ParameterInAText", R"({"name": "D", "kind": "detail", "height": 50, "controls": [{"name": "T", "kind": "TQRText",
        "x": 0, "y": 0, "w": 100, "h": 40, "text": "{?Known}{?Nope}"}]})",
     "T 读取的参数 Nope 不存在"},
    {"ParameterInACondition", R"({"name": "D", "kind": "detail", "height": 10, "suppressIf": [{"parameter": "Known", "empty": true},
        {"parameter": "Nope", "empty": true}]})",
     "D 读取的参数 Nope 不存在"},
    {"UnboundDataSetOfAText", R"({"name": "D", "kind": "detail", "height": 50, "controls": [{"name": "T", "kind": "TQRText",
        "x": 0, "y": 0, "w": 100, "h": 40, "text": "{Header.site}"}]})",
     "T 读取的数据集 Header 没有连接到数据"},
    {"GroupFieldMissingFromTheMaster",
     R"({"name": "G", "kind": "groupHeader", "groupBy": "region", "height": 10}, {"name": "D", "kind": "detail", "height": 10})",
     "字段 region 不在主数据集 M 中"},
};

INSTANTIATE_TEST_SUITE_P(Engine, MisspeltNames, ::testing::ValuesIn(kNameCases), caseName);

// A data field keeps the built-in list's rule: a missing field prints nothing.
TEST(MisspeltNames, ADataFieldWithoutItsFieldPrintsNothing) {
    Fixture f;
    f.masterRows({"X/A/1"});
    f.load(R"({"name": "D", "kind": "detail", "height": 50, "controls": [{"name": "F", "kind": "TQRDBText",
        "field": "nosuch", "x": 0, "y": 0, "w": 100, "h": 40}]})");
    EXPECT_EQ(shownText(f.generate(), 1, "F"), QStringLiteral("<none>"));
}

// The complete example of docs/layout-format.md reads and prints as the text there says.
TEST(LayoutFormatExample, ReadsAndPrints) {
    // The path is put together from the source folder the build defines, so the test reads the
    // document itself and fails when its example stops working.
    const QString text = QString::fromUtf8(readFile(QStringLiteral(OSTRIVAN_SOURCE_DIR "/docs/layout-format.md")));
    const qsizetype section = text.indexOf(QStringLiteral("## Complete example"));
    ASSERT_GE(section, 0);
    // Takes the first json block after the heading; 8 is the length of the opening fence with its
    // line break. Moving the example, renaming the heading or putting another json block before it
    // changes what is tested.
    const qsizetype start = text.indexOf(QStringLiteral("```json\n"), section) + 8;
    const qsizetype end = text.indexOf(QStringLiteral("```"), start);
    QTemporaryDir dir;
    // The example names logo.png, which must lie beside the layout before it is read.
    writePicture(dir.filePath(QStringLiteral("logo.png")), "PNG");
    const QString layout = dir.filePath(QStringLiteral("orders.layout"));
    writeFile(layout, text.mid(start, end - start).toUtf8());
    const auto report = engine::readLayoutFile(layout);

    data::MemoryDataSet orders{{{QStringLiteral("id"), FieldKind::Integer},
                                {QStringLiteral("TeamNm"), FieldKind::Text},
                                {QStringLiteral("site"), FieldKind::Text},
                                {QStringLiteral("manhour"), FieldKind::Decimal}},
                               {}};
    data::MemoryDataSet materials{{{QStringLiteral("maintain_id"), FieldKind::Integer},
                                   {QStringLiteral("material_nm"), FieldKind::Text},
                                   {QStringLiteral("material_nums"), FieldKind::Decimal},
                                   {QStringLiteral("amount"), FieldKind::Decimal}},
                                  {}};
    data::MemoryDataSet notes{{{QStringLiteral("text"), FieldKind::Text}}, {}};
    // Orders 1000 to 1039, the first 25 of one team and the other 15 of the next. The second group
    // therefore begins at row 25, counted from 0, and the rows run on to a second page.
    for (int i = 0; i < 40; ++i)
        orders.appendRow({1000 + i, i < 25 ? QStringLiteral("机修班") : QStringLiteral("电工班"),
                          QStringLiteral("车间%1").arg(i), QStringLiteral("8")});
    // Both belong to order 1001, the second row of the master. The one with quantity 0 is there to
    // be suppressed, so a single Material band is expected.
    materials.appendRow({1001, QStringLiteral("轴承"), QStringLiteral("2"), QStringLiteral("1234.5")});
    materials.appendRow({1001, QStringLiteral("垫片"), QStringLiteral("0"), QStringLiteral("1")});
    notes.appendRow({QStringLiteral("月底前完成")});
    // An empty note, which the example's condition must leave out: one Note band is expected
    // between its header and the total.
    notes.appendRow({QString()});
    report->setDataSet(QStringLiteral("Orders"), &orders);
    report->setDataSet(QStringLiteral("Materials"), &materials);
    report->setDataSet(QStringLiteral("Notes"), &notes);
    report->parameters.insert(QStringLiteral("From"), QDate(2026, 12, 1));
    report->parameters.insert(QStringLiteral("To"), QDate(2026, 12, 31));
    report->parameters.insert(QStringLiteral("HideNotes"), false);
    test::MetricsDevice device;
    const engine::Document doc = engine::generate(*report, device.device());
    ASSERT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(shownText(doc, 2, "PageNo"), QStringLiteral("第 2 页 共 2 页"));
    EXPECT_EQ(shownText(doc, 1, "Period"), QStringLiteral("2026-12-01 至 2026-12-31"));
    EXPECT_EQ(test::itemsOf(doc.pages[0], QStringLiteral("Logo"), engine::ItemKind::Picture).size(), 1u);
    ASSERT_EQ(doc.groups.size(), 2u);
    EXPECT_EQ(doc.groups[1].value, QStringLiteral("电工班"));
    EXPECT_EQ(doc.groups[1].firstRow, 25);
    // Order 1001's one material with a quantity; the closing notes without the empty one; the summary last.
    QStringList after1001;
    // Head, the first team's header, order 1000, order 1001 with its one material, then order 1002
    // directly after it.
    for (const engine::PlacedBand& b : doc.pages[0].bands) after1001 << b.name;
    EXPECT_EQ(after1001.mid(0, 6).join(u' '), QStringLiteral("Head TeamHead Order Order Material Order"));
    const auto& last = doc.pages[1].bands;
    // Guards the indexes counted from the end. The very last band is the footer, so the closing
    // block is read from the fourth last to the second last.
    ASSERT_GE(last.size(), 4u);
    EXPECT_EQ(last[last.size() - 4].name, QStringLiteral("NotesHead"));
    EXPECT_EQ(last[last.size() - 3].name, QStringLiteral("Note"));
    EXPECT_EQ(last[last.size() - 2].name, QStringLiteral("Total"));
    // The footer at the bottom of the printable area of both pages.
    for (const engine::Page& page : doc.pages) {
        EXPECT_EQ(page.bands.back().name, QStringLiteral("Foot"));
        // The page is 2970 tenths of a millimetre long; less the bottom margin of 100 and the
        // footer's height of 60, the footer starts at 2810, even on the last page with its free
        // room.
        EXPECT_EQ(page.bands.back().y, 2970 - 100 - 60);
    }
    EXPECT_EQ(shownText(doc, 1, "Amount"), QStringLiteral("1,234.50"));
}

// libpng writes its own complaints to the process's stderr, where the host's console gets them;
// a damaged picture is refused before it reaches libpng.
TEST(TemplatePicture, ADamagedPngIsRefusedWithoutWordsOnStderr) {
    Fixture f;
    writePicture(f.dir.filePath(QStringLiteral("logo.png")), "PNG");
    writeFile(f.dir.filePath(QStringLiteral("cut.png")), readFile(f.dir.filePath(QStringLiteral("logo.png"))).left(60));
    const QString errPath = f.dir.filePath(QStringLiteral("stderr.txt"));
    // Empties what the stream has buffered so far to the real stderr, so that it cannot end up in
    // the file and fail the test.
    fflush(stderr);
    // A second descriptor for the real stderr, needed to put it back afterwards.
    const int saved = dup(2);
    const int file = ::open(errPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Checked before stderr is redirected, so that the failure message still reaches the console.
    ASSERT_GE(file, 0);
    dup2(file, 2);
    // errorOf() catches the expected Error, so control comes back here and the lines that restore
    // stderr run.
    const QString message = errorOf([&] { f.load(pictureBand(QStringLiteral("cut.png"), "")); });
    // Flushed while descriptor 2 is still the file: text left in the buffer would otherwise go to
    // the console after the switch and escape the check.
    fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
    ::close(file);
    // The checks wait until stderr is restored, so that nothing the test framework prints can land
    // in the file being examined.
    EXPECT_TRUE(message.contains(QStringLiteral("损坏或不完整的 PNG 图片"))) << message.toStdString();
    EXPECT_EQ(readFile(errPath), QByteArray());
}

// A picture deep in folders: the error keeps its end, which says what is wrong.
TEST(TemplatePicture, ALongPathKeepsTheReasonInTheError) {
    Fixture f;
    // 80 folders of four characters each and the file name make 328 characters, or 808 bytes in
    // UTF-8. Each folder's name stays short, as file systems limit the length of a single name.
    const QString deep = QString(QStringLiteral("子目录/")).repeated(80) + QStringLiteral("logo.png");
    ASSERT_TRUE(QDir(f.dir.path()).mkpath(QFileInfo(f.dir.filePath(deep)).path()));
    // The content has no picture signature, which fixes the reason expected at the end of the
    // message.
    writeFile(f.dir.filePath(deep), "not a picture");
    const QString message = errorOf([&] { f.load(pictureBand(deep, "")); });
    EXPECT_TRUE(message.contains(QStringLiteral("$.bands[0].controls[0].picture"))) << message.toStdString();
    // Tested with endsWith because the reason stands after the long path, where a message cut to a
    // length would lose it first.
    EXPECT_TRUE(message.endsWith(QStringLiteral("”不是 PNG 或 JPEG 图片"))) << message.toStdString();
    EXPECT_LT(message.size(), 1200);
}

}  // namespace
