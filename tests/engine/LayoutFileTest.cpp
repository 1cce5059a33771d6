// SPDX-License-Identifier: Apache-2.0
// The report-layout format: the built-in dispatch list as read, and clear errors for bad input.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include <functional>
#include <set>

#include "app/Error.h"
#include "dispatchlist/layout/DispatchListLayout.h"
#include "engine/JsonReader.h"
#include "engine/LayoutFile.h"

using namespace ostrivan;
using engine::BandKind;

namespace {

// Loads the built-in layout through its own loader and pins the report-wide settings, so an edit
// to that layout's data that moves a margin, the paper size or the base font fails here. Bands and
// single controls are left to the two tests after it.
TEST(DispatchListLayoutData, ReportSettings) {
    const auto report = dispatchlist::loadDispatchListLayout();
    EXPECT_EQ(report->name(), QStringLiteral("QuickRep1"));
    EXPECT_EQ(report->masterDataSetName, QStringLiteral("ADOQuery3"));
    const engine::PageSetup& p = report->page;
    // The eight settings are compared as one list, so a failure prints the whole expected and
    // actual rows together. Both lists must keep the same order: bottom margin, paper length, top
    // margin, paper width, left margin, right margin, column gap, columns.
    EXPECT_EQ((std::vector<int>{p.bottomMargin, p.paperLength, p.topMargin, p.paperWidth, p.leftMargin,
                                p.rightMargin, p.columnGap, p.columns}),
              (std::vector<int>{50, 1600, 50, 2100, 100, 420, 0, 1}));
    // Paper width less the side margins: 2100 - 100 - 420 = 1580.
    EXPECT_EQ(p.printableWidth(), 1580);
    // Paper length less the top and bottom margins: 1600 - 50 - 50 = 1500.
    EXPECT_EQ(p.printableHeight(), 1500);
    EXPECT_TRUE(report->firstPageHeader);
    EXPECT_TRUE(report->printIfEmpty);
    EXPECT_EQ(report->font,
              (engine::FontSpec{QStringLiteral("宋体"), QStringLiteral("GB2312"), 10, false, false}));
    EXPECT_EQ(report->copies, 1);
    EXPECT_EQ(report->zoom, 100);
}

// Checks the band list in order against a table, then the links between bands, which the table
// does not hold: parent and child, and the data set behind the sub-detail rows.
TEST(DispatchListLayoutData, BandsAndTheirControls) {
    const auto report = dispatchlist::loadDispatchListLayout();
    // What one band is expected to be. The frame is a bit mask of sides, and controls is how many
    // controls the band holds, which also fixes the range of their paint orders.
    struct BandRow {
        const char* name;
        BandKind kind;
        int height, frame;
        size_t controls;
    };
    // Rows are matched to the report's bands by index, so they must stand in the order in which
    // the layout gives its bands. The frame masks are compared for equality, so QRBand2 fails both
    // when it loses its bottom, left or right side and when it gains a top one.
    const BandRow bands[] = {
        {"QRBand1", BandKind::PageHeader, 685, engine::FrameAll, 30},
        {"QRBand2", BandKind::Title, 90, engine::FrameBottom | engine::FrameLeft | engine::FrameRight, 5},
        {"QRBandRecordAll", BandKind::Detail, 66,
         engine::FrameBottom | engine::FrameLeft | engine::FrameRight, 4},
        {"ChildBand2", BandKind::Child, 64, engine::FrameNone, 5},
        {"QRSubDetail1", BandKind::SubDetail, 66, engine::FrameNone, 4},
    };
    // An ASSERT, because the loop below indexes the report's bands by table row: with a shorter
    // list it would read past the end.
    ASSERT_EQ(report->bands().size(), std::size(bands));
    for (size_t i = 0; i < std::size(bands); ++i) {
        const engine::Band& band = *report->bands()[i];
        // Adds the band's name to each failure reported in this turn of the loop, since the checks
        // themselves print only values.
        SCOPED_TRACE(bands[i].name);
        EXPECT_EQ(band.name(), QString::fromLatin1(bands[i].name));
        EXPECT_EQ(band.kind(), bands[i].kind);
        EXPECT_EQ(band.height, bands[i].height);
        EXPECT_EQ(band.frame, bands[i].frame);
        EXPECT_EQ(band.controls().size(), bands[i].controls);
        EXPECT_TRUE(band.enabled);
        // Paint orders are 1..n within each band, each once.
        std::set<int> orders;
        // The set drops repeats, so three checks together prove the numbering: as many distinct
        // orders as controls, the smallest 1 and the largest n. For a band of 4 controls, orders
        // 1, 2, 2, 4 leave a set of 3 and fail the size check, while 1, 2, 3, 5 pass that one and
        // fail on the largest.
        for (const auto& c : band.controls()) orders.insert(c->paintOrder);
        EXPECT_EQ(orders.size(), bands[i].controls);
        EXPECT_EQ(*orders.begin(), 1);
        EXPECT_EQ(*orders.rbegin(), int(bands[i].controls));
    }
    // The child link is held at both ends, and both are checked: the child band names its parent,
    // and the parent finds the same band object as its child.
    const engine::Band* child = report->band(QStringLiteral("ChildBand2"));
    EXPECT_EQ(child->parentBand(), report->band(QStringLiteral("QRBandRecordAll")));
    EXPECT_EQ(report->band(QStringLiteral("QRBandRecordAll"))->childBand(), child);
    const engine::Band* rows = report->band(QStringLiteral("QRSubDetail1"));
    EXPECT_EQ(rows->dataSetName, QStringLiteral("ADOQuery1"));
    EXPECT_TRUE(rows->printIfEmpty);
    EXPECT_EQ(rows->headerBand(), nullptr);  // the run links it
}

// Compares a selection of controls, taken from several bands and of four kinds, with their
// expected position, size, font, frame and alignment. Captions, fields and masks are checked one
// by one after the table.
TEST(DispatchListLayoutData, ControlFigures) {
    const auto report = dispatchlist::loadDispatchListLayout();
    // The expected figures of one control. The order is its paint order within its own band, so
    // the same number may come up again for a control of another band: QRLabel1 and QRDBText1 both
    // have 1.
    struct ControlRow {
        const char* name;
        engine::ControlKind kind;
        int order, x, y, w, h;
        double size;
        bool bold, autoSize;
        int frame;
        engine::Alignment alignment;
    };
    using K = engine::ControlKind;
    using A = engine::Alignment;
    // The rows are looked up by name, so their order here is free and a control may be added
    // anywhere. A name must be spelled as in the layout, or the lookup finds nothing and the test
    // stops at that row.
    const ControlRow rows[] = {
        {"QRLabel11", K::TQRLabel, 24, 64, 42, 50, 37, 9, false, true, 0, A::Left},
        {"QRLabelId", K::TQRLabel, 23, 127, 42, 146, 37, 9, false, true, 0, A::Left},
        {"QRLabel1", K::TQRLabel, 1, 593, 21, 278, 53, 14, true, false, 0, A::Left},
        {"QRLabelPrintTime", K::TQRLabel, 20, 1143, 50, 362, 37, 9, false, false, 0, A::Left},
        {"QRShape1", K::TQRShape, 14, 42, 85, 1484, 24, 10, false, false, 0, A::Left},
        {"QRLabelSite", K::TQRLabel, 9, 212, 191, 659, 45, 10, false, false, engine::FrameBottom, A::Left},
        {"QRLabel20", K::TQRLabel, 29, 1169, 191, 151, 37, 10, true, true, 0, A::Left},
        {"QRLabelApply_dept", K::TQRLabel, 30, 1334, 191, 193, 37, 10, false, false, engine::FrameBottom,
         A::Left},
        {"QRRichTextApply_item", K::TQRRichText, 11, 212, 254, 532, 299, 10, false, false, engine::FrameAll,
         A::Left},
        {"QRRichTextNotice1", K::TQRRichText, 13, 974, 254, 532, 299, 10, false, false, engine::FrameAll,
         A::Left},
        {"QRShape2", K::TQRShape, 15, 42, 572, 1484, 45, 10, false, false, 0, A::Left},
        {"QRLabelAssign_dt", K::TQRLabel, 19, 741, 614, 362, 45, 9, false, false, engine::FrameBottom,
         A::Left},
        {"QRLabel18", K::TQRLabel, 26, 1291, 614, 235, 45, 10, false, false, engine::FrameBottom, A::Left},
        {"QRLabel17", K::TQRLabel, 5, 1397, 32, 87, 37, 10, true, false, 0, A::Left},
        {"QRDBText7", K::TQRDBText, 3, 85, 19, 341, 37, 10, false, false, 0, A::Left},
        {"QRDBText1", K::TQRDBText, 1, 1122, 19, 193, 37, 10, false, false, 0, A::Center},
        {"QRLabel30", K::TQRLabel, 3, 847, 21, 119, 37, 10, true, true, 0, A::Left},
        {"QRDBText3", K::TQRDBText, 4, 64, 21, 206, 37, 10, false, true, 0, A::Left},
        {"QRDBText5", K::TQRDBText, 2, 804, 21, 243, 37, 10, false, true, 0, A::Center},
        {"QRDBText6", K::TQRDBText, 3, 1164, 21, 114, 37, 10, false, true, 0, A::Right},
    };
    for (const ControlRow& r : rows) {
        SCOPED_TRACE(r.name);
        const engine::Control* c = report->control(QString::fromLatin1(r.name));
        // Stops the test when the name is not found, because the checks below read through the
        // pointer. The rows after it are then not checked in that run.
        ASSERT_TRUE(c);
        EXPECT_EQ(c->kind(), r.kind);
        // Order, position and size are compared as one list, so a failure shows the control's five
        // figures side by side instead of the first wrong one.
        EXPECT_EQ((std::vector<int>{c->paintOrder, c->x, c->y, c->width, c->height}),
                  (std::vector<int>{r.order, r.x, r.y, r.w, r.h}));
        // The effective font is what is tested. The rows expect sizes 9, 10 and 14 but one family
        // throughout, the same 宋体 that the report's own font names.
        EXPECT_EQ(c->effectiveFont().pointSize, r.size);
        EXPECT_EQ(c->effectiveFont().bold, r.bold);
        EXPECT_EQ(c->effectiveFont().family, QStringLiteral("宋体"));
        EXPECT_EQ(c->autoSize, r.autoSize);
        EXPECT_EQ(c->frame, r.frame);
        EXPECT_EQ(c->alignment, r.alignment);
    }
    // Spaces are part of these captions: two between the characters of 数  量, one in 班 组, and a
    // single space as the whole caption of QRLabel18. Trimming or collapsing white space while
    // reading would fail here.
    EXPECT_EQ(report->control(QStringLiteral("QRLabel30"))->caption(), QStringLiteral("数  量"));
    EXPECT_EQ(report->control(QStringLiteral("QRLabel5"))->caption(), QStringLiteral("班 组"));
    EXPECT_EQ(report->control(QStringLiteral("QRLabel18"))->caption(), QStringLiteral(" "));
    EXPECT_EQ(report->control(QStringLiteral("QRDBText2"))->field, QStringLiteral("worker_nm"));
    EXPECT_EQ(report->control(QStringLiteral("QRDBText2"))->mask, QStringLiteral("0.00"));
    EXPECT_EQ(report->control(QStringLiteral("QRDBText6"))->mask, QString());
    EXPECT_EQ(report->control(QStringLiteral("QRDBText6"))->dataSetName, QStringLiteral("ADOQuery1"));
    // Value fields carry no placeholder that could print if a fill were missed.
    EXPECT_EQ(report->control(QStringLiteral("QRLabelApply_oper"))->caption(), QString());
}

// A version-1 document with the settings a report needs and an open place for bands. The text put
// in for %1 lands inside the array brackets, so a case may give several bands separated by commas.
const char* kMinimal = R"({"format": "ostrivan-report-layout", "version": 1,
  "report": {"name": "R", "paper": {"width": 2100, "length": 2970},
             "margins": {"top": 0, "bottom": 0, "left": 0, "right": 0}},
  "bands": [%1]})";

// One faulty input and a fragment its error message must contain. The name becomes part of the
// test's name, so it must be unique in the table and made of letters, digits and underscores.
struct BadCase {
    const char* name;
    const char* bands;  // placed into kMinimal; a full document when it starts with "!"
    const char* mentions;
};

class LayoutErrors : public ::testing::TestWithParam<BadCase> {};

// Each case must be refused with an Error that names both the source, prjsend.layout, and the
// place or value at fault. Only fragments are compared, so the rest of the wording may change
// without touching the table.
TEST_P(LayoutErrors, NameTheSourceAndTheEntry) {
    const BadCase& c = GetParam();
    // A leading "!" is dropped and the rest is used as the whole document, which lets a case break
    // the JSON itself or its top-level keys. Without it the text is set into the minimal document,
    // whose other parts are valid, so the band is the only thing to object to.
    const QByteArray json = c.bands[0] == '!'
                                ? QByteArray(c.bands + 1)
                                : QString::fromUtf8(kMinimal).arg(QString::fromUtf8(c.bands)).toUtf8();
    try {
        engine::readLayout(json, QStringLiteral("prjsend.layout"));
        // Reached only when the reader returned without throwing. FAIL records the failure and
        // leaves the function; it throws nothing, so the handler below does not see it.
        FAIL() << "accepted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("prjsend.layout"))) << e.what();
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.mentions))) << e.what();
    }
}

const BadCase kBadCases[] = {
    {"NotJson", "!{\"format\": ", "JSON"},
    {"WrongFormat", "!{\"format\": \"other\", \"version\": 1}", "$.format"},
    {"UnknownBandKind", R"({"name": "B", "kind": "footer", "height": 10})", "footer"},
    {"MissingHeight", R"({"name": "B", "kind": "detail"})", "$.bands[0].height"},
    {"FractionalPosition",
     R"({"name": "B", "kind": "detail", "height": 10, "controls": [{"name": "L", "kind": "TQRLabel", "x": 1.5, "y": 0, "w": 1, "h": 1}]})",
     "$.bands[0].controls[0].x"},
    {"DuplicateControl",
     R"({"name": "B", "kind": "detail", "height": 10, "controls": [{"name": "L", "kind": "TQRLabel", "x": 0, "y": 0, "w": 1, "h": 1}, {"name": "L", "kind": "TQRLabel", "x": 0, "y": 0, "w": 1, "h": 1}]})",
     "L"},
    {"UnknownControlKind",
     R"({"name": "B", "kind": "detail", "height": 10, "controls": [{"name": "L", "kind": "TQRChart", "x": 0, "y": 0, "w": 1, "h": 1}]})",
     "TQRChart"},
    {"DataTextWithoutField",
     R"({"name": "B", "kind": "detail", "height": 10, "controls": [{"name": "D", "kind": "TQRDBText", "x": 0, "y": 0, "w": 1, "h": 1}]})",
     "field"},
    {"ChildWithoutParent", R"({"name": "C", "kind": "child", "height": 10})", "parent"},
    {"LinkToNowhere", R"({"name": "S", "kind": "subDetail", "height": 10, "link": "Nope"})", "Nope"},
    {"UnknownKey", R"({"name": "B", "kind": "detail", "height": 10, "colour": "red"})", "colour"},
    {"BadFrameSide", R"({"name": "B", "kind": "detail", "height": 10, "frame": ["middle"]})", "middle"},
    // Qt's reader keeps the last of two equal keys without a word: the second height would win.
    {"RepeatedKey", R"({"name": "B", "kind": "detail", "height": 10, "height": 20})",
     "$.bands[0].height 在同一对象中出现了两次"},
    {"RepeatedKeyDeeper",
     R"({"name": "A", "kind": "detail", "height": 10}, {"name": "B", "kind": "detail", "height": 10, "controls": [{"name": "L", "kind": "TQRLabel", "x": 0, "y": 0, "w": 1, "h": 1, "caption": "a,b[c]{d}", "\u0078": 2, "x": 3}]})",
     "$.bands[1].controls[0].x 在同一对象中出现了两次"},
    {"RepeatedKeyAtTheTop", "!{\"format\": \"ostrivan-report-layout\", \"version\": 1, \"version\": 1}",
     "$.version 在同一对象中出现了两次"},
};

// The last argument names each test after its case, giving for example
// Engine/LayoutErrors.NameTheSourceAndTheEntry/NotJson instead of a bare index, so a single case
// can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Engine, LayoutErrors, ::testing::ValuesIn(kBadCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A file that cannot be opened must end in an Error carrying the full path as it was passed, not
// just the file's name.
TEST(LayoutFile, MissingFileIsNamed) {
    try {
        engine::readLayoutFile(QStringLiteral("/nonexistent/report/prjsend.json"));
        FAIL() << "opened";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("/nonexistent/report/prjsend.json"))) << e.what();
    }
}

// A template keeps its layout as one entry of a larger document: errors name the entry's
// place in that document, and the template's own keys beside the layout pass.
TEST(LayoutFile, SubtreeErrorsNameTheirPlaceInTheWholeDocument) {
    // The object stands for the entry alone: it has no format or version, carries the foreign key
    // "tables" beside the layout's own, and has one real fault, a height of -5 below the allowed
    // 0.
    const QJsonObject layout = QJsonDocument::fromJson(R"({"tables": [], "report": {"name": "R",
        "paper": {"width": 2100, "length": 2970}, "margins": {"top": 0, "bottom": 0, "left": 0, "right": 0}},
        "bands": [{"name": "B", "kind": "detail", "height": -5}]})").object();
    engine::LayoutSource source;
    source.name = QStringLiteral("prjsend.rpt");
    // The prefix for paths in messages. The fault sits at bands[0].height within the object and is
    // reported as $.layout.bands[0].height, its place in the larger document.
    source.jsonPath = QStringLiteral("$.layout");
    source.kind = QStringLiteral("报表模板");
    // Keys listed here are let through at the top of the object although the layout format does
    // not know them. The second half of the test clears the list to show that this is what admits
    // "tables".
    source.otherKeys = QStringList{QStringLiteral("tables")};
    try {
        engine::readLayout(layout, source);
        FAIL() << "accepted";
    } catch (const Error& e) {
        // The whole message is compared, because it shows the source's parts at work: the kind
        // first, then the name, then the prefixed path and the allowed range.
        EXPECT_EQ(e.message(),
                  QStringLiteral("报表模板 prjsend.rpt 无效:$.layout.bands[0].height 应为 0 到 20000 之间的整数"));
    }
    // The same object is read again with no foreign keys allowed. The bad height is still in it,
    // yet the message must now name the unknown key.
    source.otherKeys.clear();
    try {
        engine::readLayout(layout, source);
        FAIL() << "accepted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("$.layout.tables 是未知的项"))) << e.what();
    }
}

// A source with nothing but its name set; the other fields keep their defaults, so no foreign keys
// are added to the allowed ones.
engine::LayoutSource sourceNamed(const char* name) {
    engine::LayoutSource source;
    source.name = QString::fromUtf8(name);
    return source;
}

// Reads one layout twice, as bytes and as a parsed object without format and version, and expects
// the same report. The end of the test shows where the two ways differ in what they demand.
TEST(LayoutFile, SubtreeReadsLikeTheWholeDocument) {
    const QByteArray whole = QString::fromUtf8(kMinimal)
                                 .arg(QStringLiteral(R"({"name": "B", "kind": "detail", "height": 66})"))
                                 .toUtf8();
    QJsonObject subtree = QJsonDocument::fromJson(whole).object();
    // An entry inside another document may leave out both keys, so they are removed to show that
    // the object is accepted without them.
    subtree.remove(QStringLiteral("format"));
    subtree.remove(QStringLiteral("version"));
    const auto fromBytes = engine::readLayout(whole, QStringLiteral("a.layout"));
    const auto fromObject = engine::readLayout(subtree, sourceNamed("b"));
    EXPECT_EQ(fromObject->name(), fromBytes->name());
    ASSERT_EQ(fromObject->bands().size(), 1u);
    EXPECT_EQ(fromObject->bands()[0]->height, 66);
    // A whole document must say what it is; an entry that says it must say it rightly.
    subtree.insert(QStringLiteral("version"), 3);  // versions 1 and 2 exist
    // The version is optional in an entry but is checked when given. The same object was accepted
    // above without it, so the 3 alone causes the refusal.
    EXPECT_THROW(engine::readLayout(subtree, sourceNamed("b")), Error);
    // Parsed afresh from the whole text, because the other object has already lost and gained
    // keys. Only the format is taken out here, so its absence is what the reader of whole
    // documents refuses.
    QJsonObject bare = QJsonDocument::fromJson(whole).object();
    bare.remove(QStringLiteral("format"));
    EXPECT_THROW(engine::readLayout(QJsonDocument(bare).toJson(), QStringLiteral("c")), Error);
}

// One call of a JSON getter on a small object. The function makes the call and, for accepted
// input, checks the returned value itself; the error is the message after the common prefix, with
// nullptr meaning that nothing may be thrown.
struct GetterCase {
    const char* name;
    const char* json;
    std::function<void(const engine::JsonReader&, const QJsonObject&)> read;
    const char* error;  // nullptr: accepted
};

class JsonGetters : public ::testing::TestWithParam<GetterCase> {};

// Runs the case's getter against its object. Accepted cases must not throw and hold their own
// value checks; the others must throw an Error whose message matches in full, prefix included.
TEST_P(JsonGetters, AcceptOrNameThePath) {
    const GetterCase& c = GetParam();
    const engine::JsonReader json(QStringLiteral("报表模板"), QStringLiteral("t.rpt"));
    // Qt gives an empty object for text it cannot parse, without raising an error. A slip in a
    // case's JSON would therefore look like a missing key, so a case's text must itself be valid.
    const QJsonObject o = QJsonDocument::fromJson(c.json).object();
    if (!c.error) {
        EXPECT_NO_THROW(c.read(json, o));
        return;
    }
    try {
        c.read(json, o);
        FAIL() << "accepted";
    } catch (const Error& e) {
        // The prefix is built from the kind and name given to the reader above, so the table holds
        // only the path and the complaint.
        EXPECT_EQ(e.message(), QStringLiteral("报表模板 t.rpt 无效:") + QString::fromUtf8(c.error));
    }
}

using R = const engine::JsonReader&;
using O = const QJsonObject&;
// Ranges include their ends: with 0 to 5, the value 5 passes and 6 is refused, and the text "5" is
// not converted to a number. A missing optional key gives the default, here "d". A choice returns
// the index in the list of allowed words, so "right" in left, right gives 1. The extra last
// argument of number replaces the noun in the message, 磅数 in NumberBelow.
const GetterCase kGetterCases[] = {
    {"IntegerInRange", R"({"x": 5})", [](R j, O o) { EXPECT_EQ(j.integer(o, "x", "$.a", true, 0, 0, 5), 5); },
     nullptr},
    {"IntegerAboveRange", R"({"x": 6})", [](R j, O o) { j.integer(o, "x", "$.a", true, 0, 0, 5); },
     "$.a.x 应为 0 到 5 之间的整数"},
    {"IntegerAsText", R"({"x": "5"})", [](R j, O o) { j.integer(o, "x", "$.a", true, 0, 0, 5); },
     "$.a.x 应为 0 到 5 之间的整数"},
    {"RequiredMissing", R"({})", [](R j, O o) { j.string(o, "k", "$.a", true); }, "$.a.k 缺少"},
    {"OptionalMissing", R"({})", [](R j, O o) { EXPECT_EQ(j.string(o, "k", "$.a", false, "d"), "d"); },
     nullptr},
    {"NameEmpty", R"({"k": ""})", [](R j, O o) { j.name(o, "k", "$.a"); }, "$.a.k 不能为空"},
    {"NumberFraction", R"({"n": 0.5})",
     [](R j, O o) { EXPECT_EQ(j.number(o, "n", "$", true, 0, 0, 1), 0.5); }, nullptr},
    {"NumberBelow", R"({"n": -1})", [](R j, O o) { j.number(o, "n", "$", true, 0, 0, 1, "磅数"); },
     "$.n 应为 0 到 1 之间的磅数"},
    {"BooleanAsNumber", R"({"b": 1})", [](R j, O o) { j.boolean(o, "b", "$", false); },
     "$.b 应为 true 或 false"},
    {"ChoiceKnown", R"({"c": "right"})",
     [](R j, O o) { EXPECT_EQ(j.choice(o, "c", "$", {"left", "right"}), 1); }, nullptr},
    {"ChoiceUnknown", R"({"c": "middle"})", [](R j, O o) { j.choice(o, "c", "$", {"left", "right"}); },
     "$.c 的值“middle”应为 left、right 之一"},
    {"StringsWithNumber", R"({"l": ["a", 2]})", [](R j, O o) { j.strings(o, "l", "$"); }, "$.l[1] 应为文本"},
    {"ObjectMissing", R"({})", [](R j, O o) { j.object(o.value("p"), "$.p"); }, "$.p 缺少"},
    {"ArrayIsObject", R"({"p": {}})", [](R j, O o) { j.array(o.value("p"), "$.p"); }, "$.p 应为数组"},
    {"UnknownKey", R"({"a": 1, "zz": 2})", [](R j, O o) { j.allowOnly(o, "$.q", {"a"}); }, "$.q.zz 是未知的项"},
};

INSTANTIATE_TEST_SUITE_P(Engine, JsonGetters, ::testing::ValuesIn(kGetterCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace

// Version 2: totals, group footers and expressions are read and checked with the layout, each
// fault naming its JSON path (and, in an expression, the character).
const char* kVersion2 = R"({"format": "ostrivan-report-layout", "version": %1,
  "report": {"name": "R", "dataSet": "M", "paper": {"width": 2100, "length": 2970},
             "margins": {"top": 0, "bottom": 0, "left": 0, "right": 0}%2},
  "bands": [{"name": "G", "kind": "groupHeader", "groupBy": "dept", "height": 10}, %3]})";

// One faulty layout with the version it claims. Unlike the earlier table of bad layouts, this one
// holds the complete message after the prefix, so a change of wording in the reader must be made
// here too.
struct Version2Case {
    const char* name;
    int version;
    const char* totals;  // after "totals": in report, or "" for none
    const char* bands;
    const char* message;  // the whole message after "报表布局 v2.layout 无效:"
};

class Version2Errors : public ::testing::TestWithParam<Version2Case> {};

// Builds a layout from the case's version, totals and bands, and expects the reader to refuse it
// with exactly the given message. The faults are found while reading: no data set is attached and
// no report is generated.
TEST_P(Version2Errors, NameThePathAndTheCharacter) {
    const Version2Case& c = GetParam();
    // An empty string leaves the totals key out altogether instead of giving an empty list.
    // Otherwise the text starts with a comma, because it is placed after the margins inside the
    // report object.
    const QString totals = *c.totals ? QStringLiteral(", \"totals\": ") + QString::fromUtf8(c.totals) : QString();
    // The version fills %1 first, then the totals and bands go into %2 and %3 in a single call. Qt
    // replaces both in one pass, so a percent sign with a digit inside the totals text would not
    // be taken for the place of the bands.
    const QByteArray json =
        QString::fromUtf8(kVersion2).arg(c.version).arg(totals, QString::fromUtf8(c.bands)).toUtf8();
    try {
        engine::readLayout(json, QStringLiteral("v2.layout"));
        FAIL() << "accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.message().toStdString(), std::string("报表布局 v2.layout 无效:") + c.message);
    }
}

// A valid footer that closes group G of the template. The cases about totals use it as their only
// added band, so that the total is the one thing wrong. It also serves as a wrong target:
// TotalOverNoGroup names F, which is a footer and not a group header.
const char* kFooter = R"({"name": "F", "kind": "groupFooter", "group": "G", "height": 10})";

// The template's own header G is bands[0], so a case's bands start at bands[1]. Characters are
// counted from 1, over the whole text and not just the expression: in "合计 {=format(n, 0.00)}" the
// brace is the 4th and the faulty argument 0.00 starts at the 16th. In UnclosedExpressionInText
// the brace within quotes does not close the expression, so the error points at its opening,
// character 3. GrowOnAShape gives false and is still refused: the key itself is not allowed there,
// whatever its value.
const Version2Case kVersion2Cases[] = {
    {"FooterNeedsVersion2", 1, "", R"({"name": "F", "kind": "groupFooter", "height": 10})", "$.bands[1].kind 的 groupFooter 带需要 \"version\": 2"},
    {"PrintIfNeedsVersion2", 1, "", R"({"name": "D", "kind": "detail", "height": 10, "printIf": "true"})",
     "$.bands[1].printIf 是未知的项"},
    {"ExpressionTextNeedsVersion2", 1, "",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "T", "kind": "TQRText", "text": "{=1}", "x": 0, "y": 0, "w": 1, "h": 1}]})",
     "$.bands[1].controls[0].text 里的表达式“{=…}”需要 \"version\": 2"},
    {"FooterWithoutGroup", 2, "", R"({"name": "F", "kind": "groupFooter", "height": 10})",
     "$.bands[1].group 缺少(groupFooter 带所结束的分组的 groupHeader 带)"},
    {"FooterOfADetail", 2, "", R"({"name": "D", "kind": "detail", "height": 10}, {"name": "F", "kind": "groupFooter", "group": "D", "height": 10})",
     "$.bands[2].group “D”不是按字段分组的 groupHeader 带"},
    {"RepeatOnADetail", 2, "", R"({"name": "D", "kind": "detail", "height": 10, "repeatOnNewPage": true})",
     "$.bands[1].repeatOnNewPage 只用于 groupHeader 类型的带"},
    {"PrintIfSyntax", 2, "", R"({"name": "D", "kind": "detail", "height": 10, "printIf": "n > > 1"})",
     "$.bands[1].printIf 第 5 个字符处应为值、字段、参数或“(”,而不是“>”"},
    {"PrintIfNotACondition", 2, "", R"({"name": "D", "kind": "detail", "height": 10, "printIf": "n + 1"})",
     "$.bands[1].printIf 应为真假值,这个表达式的值是数"},
    {"ExpressionInTextByCharacterOfTheText", 2, "",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "T", "kind": "TQRText", "text": "合计 {=format(n, 0.00)}", "x": 0, "y": 0, "w": 1, "h": 1}]})",
     "$.bands[1].controls[0].text 第 16 个字符处format() 的第 2 个参数应为文本,这里是数"},
    {"UnclosedExpressionInText", 2, "",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "T", "kind": "TQRText", "text": "a {=if n > 1 then '}' else 'x'", "x": 0, "y": 0, "w": 1, "h": 1}]})",
     "$.bands[1].controls[0].text 第 3 个字符的“{=”没有配对的“}”"},
    {"StyleWithoutCondition", 2, "",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "L", "kind": "TQRLabel", "x": 0, "y": 0, "w": 1, "h": 1, "styles": [{"bold": true}]}]})",
     "$.bands[1].controls[0].styles[0].if 缺少"},
    {"StyleWithNothingToDo", 2, "",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "L", "kind": "TQRLabel", "x": 0, "y": 0, "w": 1, "h": 1, "styles": [{"if": "n > 1"}]}]})",
     "$.bands[1].controls[0].styles[0] 应有 bold、italic、color、frame 或 background 中的至少一项"},
    {"BadColour", 2, "",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "L", "kind": "TQRLabel", "x": 0, "y": 0, "w": 1, "h": 1, "styles": [{"if": "n > 1", "color": "red"}]}]})",
     "$.bands[1].controls[0].styles[0].color 应为 #rrggbb 形式的颜色(如 \"#c00000\")"},
    {"StyleOnAShape", 2, "",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "S", "kind": "TQRShape", "x": 0, "y": 0, "w": 1, "h": 1, "color": "#ff0000"}]})",
     "$.bands[1].controls[0].color 只用于文本控件(TQRLabel、TQRDBText、TQRText、TQRRichText)"},
    {"GrowNeedsVersion2", 1, "",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "T", "kind": "TQRLabel", "x": 0, "y": 0, "w": 1, "h": 1, "canGrow": true}]})",
     "$.bands[1].controls[0].canGrow 是未知的项"},
    {"GrowOnAShape", 2, "",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "S", "kind": "TQRShape", "x": 0, "y": 0, "w": 1, "h": 1, "canShrink": false}]})",
     "$.bands[1].controls[0].canShrink 只用于文本控件(TQRLabel、TQRDBText、TQRText、TQRRichText)"},
    {"GrowInAPageFooter", 2, "",
     R"({"name": "P", "kind": "pageFooter", "height": 10, "controls": [{"name": "T", "kind": "TQRText", "text": "x", "x": 0, "y": 0, "w": 1, "h": 1, "canGrow": true}]})",
     "$.bands[1].controls[0].canGrow 不用于 pageFooter 带的控件(页脚的高度不变)"},
    {"GrowNotABoolean", 2, "",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "T", "kind": "TQRDBText", "field": "f", "x": 0, "y": 0, "w": 1, "h": 1, "canGrow": 1}]})",
     "$.bands[1].controls[0].canGrow 应为 true 或 false"},
    {"StretchAndGrow", 2, "",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "T", "kind": "TQRLabel", "x": 0, "y": 0, "w": 1, "h": 1, "canGrow": true, "stretch": true}]})",
     "$.bands[1].controls[0].stretch 不能与 canGrow 或 canShrink 一同为 true(它随带变高,不随自己的文本)"},
    {"StretchNeedsVersion2", 1, "",
     R"({"name": "D", "kind": "detail", "height": 10, "controls": [{"name": "S", "kind": "TQRShape", "x": 0, "y": 0, "w": 1, "h": 1, "stretch": true}]})",
     "$.bands[1].controls[0].stretch 是未知的项"},
    {"KeepTogetherOnASummary", 2, "", R"({"name": "T", "kind": "summary", "height": 10, "keepTogether": true})",
     "$.bands[1].keepTogether 只用于 detail、child、groupHeader、subDetail 或 subReport 类型的带"},
    {"TotalWithoutValue", 2, R"([{"name": "H", "function": "sum"}])", kFooter,
     "$.report.totals[0].value 缺少(只有 count 可以不给,那时它数行)"},
    {"TotalOfText", 2, R"([{"name": "H", "function": "avg", "value": "'a' & n"}])", kFooter,
     "$.report.totals[0].value 应为数,这个表达式的值是文本"},
    {"TotalOverNoGroup", 2, R"([{"name": "H", "function": "count", "over": "F"}])", kFooter,
     "$.report.totals[0].over 应为 report、page 或按字段分组的 groupHeader 带的名称,不是“F”"},
    {"TotalUnknownFunction", 2, R"([{"name": "H", "function": "median", "value": "n"}])", kFooter,
     "$.report.totals[0].function 的值“median”应为 sum、count、min、max、avg 之一"},
    {"TotalNameNotAName", 2, R"([{"name": "H 1", "function": "count"}])", kFooter,
     "$.report.totals[0].name “H 1”只能用字母、数字和下划线,不以数字开头"},
    {"TotalReadsALaterTotal", 2, R"([{"name": "A", "function": "sum", "value": "#B"}, {"name": "B", "function": "count"}])",
     kFooter, "$.report.totals[0].value 第 1 个字符处:没有合计“B”(合计在 report.totals 里声明,用在声明之后)"},
    {"UnknownTotalInAText", 2, R"([{"name": "H", "function": "count"}])",
     R"({"name": "F", "kind": "groupFooter", "group": "G", "height": 10, "controls": [{"name": "T", "kind": "TQRText", "text": "{=#Hours}", "x": 0, "y": 0, "w": 1, "h": 1}]})",
     "$.bands[1].controls[0].text 第 3 个字符处:没有合计“Hours”(合计在 report.totals 里声明,用在声明之后)"},
};

// The names again come from the table, so a failure names the rule that was broken, such as
// StretchAndGrow, and two cases may not share a name.
INSTANTIATE_TEST_SUITE_P(Engine, Version2Errors, ::testing::ValuesIn(kVersion2Cases),
                         [](const auto& tested) { return std::string(tested.param.name); });
