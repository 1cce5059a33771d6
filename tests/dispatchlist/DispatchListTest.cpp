// SPDX-License-Identifier: Apache-2.0
// The built-in dispatch list laid out by the engine with the report form's own handlers (header
// fill, materials switch), its three queries holding rows the test gives, as they hold fetched rows.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "../engine/EngineTestSupport.h"
#include "TestSupport.h"
#include "data/MemoryDataSet.h"
#include "dispatchlist/TFormFixAssignList.h"
#include "engine/Generation.h"
#include "engine/LayoutFile.h"
#include "engine/Report.h"

using namespace ostrivan;
using data::FieldKind;
using engine::ItemKind;

namespace {

// Expected places below are written from the corner inside the margins, in tenths of a millimetre,
// and these are added to them. A label at 127, 42 is thus expected at 227, 92 on the page.
constexpr float kLeft = 100, kTop = 50;  // margins: Document x and y are page-absolute

// The columns the form's queries give (docs/data.md): looked-up names first, then the table's own.
QList<data::MemoryDataSet::Column> headerColumns(FieldKind idKind = FieldKind::Integer) {
    // The order here is a contract with headerRow(), which fills the columns by position. A column
    // added, dropped or moved in one must be moved in the other, or values land under the wrong
    // names.
    return {{QStringLiteral("apply_deptNm"), FieldKind::Text},     {QStringLiteral("maintain_typNm"), FieldKind::Text},
            {QStringLiteral("maintain_levelNm"), FieldKind::Text}, {QStringLiteral("apply_item_cdNm"), FieldKind::Text},
            {QStringLiteral("check_idea_typNm"), FieldKind::Text}, {QStringLiteral("id"), idKind},
            {QStringLiteral("apply_dept"), FieldKind::Text},       {QStringLiteral("maintain_typ"), FieldKind::Text},
            {QStringLiteral("maintain_level"), FieldKind::Text},   {QStringLiteral("apply_item_cd"), FieldKind::Text},
            {QStringLiteral("check_idea_typ"), FieldKind::Text},   {QStringLiteral("begin_dt"), FieldKind::DateTime},
            {QStringLiteral("plan_dt"), FieldKind::DateTime},      {QStringLiteral("assign_dt"), FieldKind::DateTime},
            {QStringLiteral("site"), FieldKind::Text},             {QStringLiteral("apply_item"), FieldKind::Text},
            {QStringLiteral("notice1"), FieldKind::Text},          {QStringLiteral("apply_oper"), FieldKind::Text},
            {QStringLiteral("state"), FieldKind::Text}};
}
// One header row in the order of headerColumns().
QVariantList headerRow(const QVariant& id, const QVariant& begin, const QVariant& plan, const QVariant& assign,
                       const QString& site, const QString& item, const QString& notice) {
    // The two empty QVariants stand at check_idea_typNm and check_idea_typ, so the order has no
    // check result yet. The dates are passed through as QVariant so that a test can give NULL for
    // one.
    return {QStringLiteral("生产部"), QStringLiteral("故障维修"), QStringLiteral("紧急"), QStringLiteral("机械设备"),
            QVariant(), id, QStringLiteral("D02"), QStringLiteral("01"), QStringLiteral("2"), QStringLiteral("A01"),
            QVariant(), begin, plan, assign, site, item, notice, QStringLiteral("李工"), QStringLiteral("1")};
}
// addWorker() fills these by position. manhour is a Decimal, which the tests give as a decimal
// string, or as an empty QVariant for NULL.
const QList<data::MemoryDataSet::Column> kWorkerColumns = {
    {QStringLiteral("TeamNm"), FieldKind::Text},     {QStringLiteral("WorktypeNm"), FieldKind::Text},
    {QStringLiteral("maintain_id"), FieldKind::Integer}, {QStringLiteral("team"), FieldKind::Text},
    {QStringLiteral("worktype"), FieldKind::Text},   {QStringLiteral("worker_nm"), FieldKind::Text},
    {QStringLiteral("manhour"), FieldKind::Decimal}};
// addMaterial() fills these by position, with quantity and amount last. Unlike the workers there
// is no looked-up work type, so the two rows do not share a layout.
const QList<data::MemoryDataSet::Column> kMaterialColumns = {
    {QStringLiteral("TeamNm"), FieldKind::Text},        {QStringLiteral("maintain_id"), FieldKind::Integer},
    {QStringLiteral("team"), FieldKind::Text},          {QStringLiteral("material_id"), FieldKind::Text},
    {QStringLiteral("material_nm"), FieldKind::Text},   {QStringLiteral("material_nums"), FieldKind::Decimal},
    {QStringLiteral("amount"), FieldKind::Decimal}};

// The report form with rows of the test's own. It finds no data link file (drive C is an empty
// folder of its own): FormCreate's error is captured, and the queries hold the rows set here.
struct DispatchList {
    // Members are built in the order they are declared, and this order matters: the folder must
    // exist before the variable names it, and both before the form is constructed. Destruction
    // runs backwards, so the form is gone before the folder is removed.
    QTemporaryDir driveC;
    test::ScopedEnv drive{"OSTRIVAN_DRIVE_C", driveC.path().toUtf8()};
    test::MetricsDevice device;
    // Has to stand before the form, since the error it captures comes up while the form is being
    // created.
    test::CapturedMessages shown;
    dispatchlist::TFormFixAssignList form;
    // The three sets start with columns and no rows. A test may assign a fresh set over one of
    // them to drop the rows the constructor added, as long as it does so before generate().
    data::MemoryDataSet header{headerColumns(), {}};
    data::MemoryDataSet workers{kWorkerColumns, {}};
    data::MemoryDataSet materials{kMaterialColumns, {}};

    // The rows are uniform: a worker has 8 hours, a material has quantity 2 and amount 35.5, and
    // names count from 1 (工人1, M1). Tests that need other values replace the header or the rows
    // afterwards.
    DispatchList(int workerRows, int materialRows, bool link = true) {
        // A fixed clock makes the printed time a constant the tests can compare, 2000-08-19 15:30.
        form.Clock = [] { return QDateTime(QDate(2000, 8, 19), QTime(15, 30)); };
        setHeader(20001, QStringLiteral("一号车间"));
        for (int i = 0; i < workerRows; ++i) addWorker(QStringLiteral("工人%1").arg(i + 1), QStringLiteral("8"));
        for (int i = 0; i < materialRows; ++i)
            addMaterial(QStringLiteral("M%1").arg(i + 1), QStringLiteral("2"), QStringLiteral("35.5"));
        // As the run links them: the material headings head the material rows, which need room for them.
        if (link) {
            // Two separate settings: the link band is what makes a material row ask for the room
            // of the headings as well, the header band is what prints the headings ahead of the
            // rows. With link false the form's own arrangement stays as it was built.
            form.QRSubDetail1->setLinkBand(form.ChildBand2);
            form.QRSubDetail1->setHeaderBand(form.ChildBand2);
        }
    }
    // Replaces the whole header set, so there is one row and the last call wins. That is how a
    // test overrides the order the constructor has already set.
    void setHeader(const QVariant& id, const QString& site, const QString& item = QStringLiteral("更换主轴轴承"),
                   const QVariant& begin = QDateTime(QDate(2026, 12, 18), QTime(8, 0))) {
        // The id's column type follows the value given: an int makes an Integer column, a string a
        // Decimal one. A 25-digit id such as 2000100020003000400050006 is beyond a 64-bit integer,
        // so it has to come as a string.
        header = data::MemoryDataSet(headerColumns(id.typeId() == QMetaType::QString ? FieldKind::Decimal
                                                                                     : FieldKind::Integer),
                                     {headerRow(id, begin, QDateTime(QDate(2026, 12, 20), QTime(17, 0)),
                                                QDateTime(QDate(2026, 12, 18), QTime(9, 15)), site, item,
                                                QStringLiteral("带齐工具"))});
    }
    // An empty QVariant for the hours is a NULL number and a null QString for the team a NULL
    // name. Rows print in the order they are added. They carry maintain_id 20001 whatever id the
    // header has.
    void addWorker(const QString& name, const QVariant& hours, const QString& team = QStringLiteral("机修班")) {
        workers.appendRow({team, QStringLiteral("钳工"), 20001, QStringLiteral("T01"), QStringLiteral("W01"), name, hours});
    }
    void addMaterial(const QString& id, const QVariant& nums, const QVariant& amount) {
        materials.appendRow({QStringLiteral("机修班"), 20001, QStringLiteral("T01"), id, QStringLiteral("轴承"), nums, amount});
    }
    // Hands over the rows as they are at this moment, so anything added or replaced later needs
    // another call. Calling it twice on one list is fine, because the rows are set anew before the
    // layout runs.
    engine::Document generate() {
        // The query numbers do not follow the order on the page: 1 is the materials, 2 the header,
        // 3 the workers. Swapping two would feed a band columns it does not know.
        form.ADOQuery1.setRows(materials);
        form.ADOQuery2.setRows(header);
        form.ADOQuery3.setRows(workers);
        return engine::generate(*form.QuickRep1, device.device());
    }
};

// The lines a control shows on a page, joined by "|"; "" when it shows nothing.
QString shown(const engine::Page& page, const char* control) {
    // Only text items count, so a control that left just a box or an underline gives "" as well.
    // Lines are taken after wrapping and cutting, which means a text that did not fit comes back
    // shortened.
    QStringList lines;
    for (const engine::Item* item : test::itemsOf(page, QString::fromLatin1(control), ItemKind::Text))
        for (const engine::TextLine& line : item->text->lines) lines << line.text;
    return lines.join(u'|');
}

QString sequence(const engine::Document& doc) {
    // Band names only, runs of rows counted: "QRBand1 QRBand2 QRBandRecordAll*3 ...".
    QStringList pages;
    // The run state lives inside the loop, so a run never spans a page break: 40 worker rows read
    // as *10 on the first page and *12 on the next, not as one *40.
    for (const engine::Page& page : doc.pages) {
        QStringList names;
        QString last;
        int run = 0;
        // Writes out the run that has just ended. The count is 0 before a page's first band, so
        // the first call adds nothing, and a run of one is written without "*1".
        auto flush = [&] {
            if (run) names << (run > 1 ? QStringLiteral("%1*%2").arg(last).arg(run) : last);
        };
        // Bands A, A, B go like this: the first A starts a run of 1, the second raises it to 2, B
        // flushes "A*2" and starts its own run.
        for (const engine::PlacedBand& b : page.bands) {
            if (b.name == last) {
                ++run;
                continue;
            }
            flush();
            last = b.name;
            run = 1;
        }
        // The last run has no following band to end it. Without this call a page would lose its
        // last band, and a page with a single band would come out empty.
        flush();
        pages << names.join(u' ');
    }
    return pages.join(QStringLiteral(" | "));
}

struct ListCase {
    // Becomes the end of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char* name;
    int workers, materials;
    bool link;
    // In the notation of sequence(): a space between bands, " | " between pages, "*n" for a run of
    // n equal bands.
    const char* expected;
};

// Carries nothing but the parameter. The list is built in the test's body, because its constructor
// needs the counts of the case.
class DispatchListPages : public ::testing::TestWithParam<ListCase> {};

TEST_P(DispatchListPages, BandsFollowTheRun) {
    const ListCase& c = GetParam();
    DispatchList list(c.workers, c.materials, c.link);
    const engine::Document doc = list.generate();
    // One side is a std::string, so the text is compared and not the pointer, and a failure prints
    // both sequences in full.
    EXPECT_EQ(sequence(doc).toStdString(), c.expected);
    // The header handler filled every page's header.
    for (const engine::Page& page : doc.pages) {
        // Checked page by page because the header band is printed anew on each one, and a handler
        // that ran only for the first page would leave the later headers blank.
        EXPECT_EQ(shown(page, "QRLabelId"), QStringLiteral("20001"));
        EXPECT_EQ(shown(page, "QRLabelPrintTime"), QStringLiteral("打印:2000-08-19 15:30"));
    }
}

// The cases pin the edges of the run. Without workers one empty worker row still prints, and the
// materials follow it; without materials their headings are left out too. Forty workers split as
// 10 + 12 + 12 + 6.
const ListCase kListCases[] = {
    {"ThreeWorkersTwoMaterials", 3, 2, true, "QRBand1 QRBand2 QRBandRecordAll*3 ChildBand2 QRSubDetail1*2"},
    {"OneWorkerTwoMaterials", 1, 2, true, "QRBand1 QRBand2 QRBandRecordAll ChildBand2 QRSubDetail1*2"},
    {"ThreeWorkersNoMaterial", 3, 0, true, "QRBand1 QRBand2 QRBandRecordAll*3"},
    {"NoWorkersTwoMaterials", 0, 2, true, "QRBand1 QRBand2 QRBandRecordAll ChildBand2 QRSubDetail1*2"},
    {"NoWorkersNoMaterials", 0, 0, true, "QRBand1 QRBand2 QRBandRecordAll"},
    // Ten rows on page 1, twelve on each later page, header repeated without the headings.
    {"PagesOfWorkers", 40, 0, true,
     "QRBand1 QRBand2 QRBandRecordAll*10 | QRBand1 QRBandRecordAll*12 | QRBand1 QRBandRecordAll*12 | "
     "QRBand1 QRBandRecordAll*6"},
    // After nine rows the headings fit, but a material row also needs room for them (linked).
    {"MaterialRowNeedsRoomForItsLink", 9, 1, true,
     "QRBand1 QRBand2 QRBandRecordAll*9 ChildBand2 | QRBand1 QRSubDetail1"},
    // Unlinked, ChildBand2 is still the worker row's child, printed each time the switch allows.
    {"UnlinkedRowFitsAlone", 9, 1, false, "QRBand1 QRBand2 QRBandRecordAll*9 ChildBand2 QRSubDetail1"},
};

// The generator turns the case's name into the test's name, for example
// Form/DispatchListPages.BandsFollowTheRun/PagesOfWorkers, which can be given to a test filter.
INSTANTIATE_TEST_SUITE_P(Form, DispatchListPages, ::testing::ValuesIn(kListCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The same list said purely in the layout format (tests/engine/layouts/dispatchlist.json): values
// embedded in texts, the materials block a sub-detail that runs after the last row. On the same
// rows it lays out item by item what the form's handlers make of the built-in layout.
struct ListInTheFormat : DispatchList {
    // Belongs to the derived struct, so it is destroyed before the base's data sets that it holds
    // pointers to.
    std::unique_ptr<engine::Report> format = engine::readLayoutFile(
        QStringLiteral(OSTRIVAN_SOURCE_DIR "/tests/engine/layouts/dispatchlist.json"));

    // The base starts with no rows, since the ones it would add are too uniform for a comparison
    // of values. The link stays on by default, as the layout's expected sequences need it.
    ListInTheFormat(int workerRows, int materialRows) : DispatchList(0, 0) {
        setHeader(20001, QStringLiteral("二号厂房空压机房"), QStringLiteral("空压机异响,检查轴承并更换"));
        // Hours run 4, 5, 6, 7, 8 and start again at 4, so neighbouring rows differ and a row
        // printed twice or out of order shows up in the comparison.
        for (int i = 0; i < workerRows; ++i)
            addWorker(QStringLiteral("工人%1").arg(i + 1), QString::number(4 + i % 5));
        for (int i = 0; i < materialRows; ++i)
            addMaterial(QStringLiteral("WZ%1").arg(100 + i), QStringLiteral("2"), QStringLiteral("35.5"));
        // The same pairing of names and rows as in generate(). Both layouts read the sets of this
        // one struct, so a difference on the page comes from the layout and not from the data.
        format->setDataSet(QStringLiteral("ADOQuery1"), &materials);
        format->setDataSet(QStringLiteral("ADOQuery2"), &header);
        format->setDataSet(QStringLiteral("ADOQuery3"), &workers);
    }
};

// Has no link switch, unlike ListCase: ListInTheFormat always builds the form with its link.
struct FormatCase {
    const char* name;
    int workers, materials;
    const char* expected;
};

class DispatchListInTheFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DispatchListInTheFormat, LaysOutWhatTheBuiltInRunDoes) {
    const FormatCase& c = GetParam();
    ListInTheFormat lists(c.workers, c.materials);
    // The form's result is the yardstick here, and the layout file's result is measured against
    // it.
    const engine::Document expected = lists.generate();
    const engine::Document doc = engine::generate(*lists.format, lists.device.device());
    // Comparing with the written sequence as well keeps the test from passing when both layouts go
    // wrong in the same way.
    EXPECT_EQ(sequence(doc).toStdString(), c.expected);
    EXPECT_EQ(test::bandSequence(doc), test::bandSequence(expected));
    // Must stop the test when it fails, because the loop indexes the expected pages by this
    // document's count. The same holds for the item counts inside the loop.
    ASSERT_EQ(doc.pageCount(), expected.pageCount());
    // Item by item the same page, but for the minute of the print time.
    for (int p = 0; p < doc.pageCount(); ++p) {
        const auto& mine = doc.pages[size_t(p)].items;
        const auto& theirs = expected.pages[size_t(p)].items;
        ASSERT_EQ(mine.size(), theirs.size()) << "page " << p + 1;
        for (size_t i = 0; i < mine.size(); ++i) {
            const engine::Item& a = mine[i];
            const engine::Item& b = theirs[i];
            SCOPED_TRACE(QStringLiteral("page %1 item %2 %3").arg(p + 1).arg(i).arg(b.source).toStdString());
            EXPECT_EQ(a.source, b.source);
            EXPECT_EQ(a.kind, b.kind);
            EXPECT_EQ(a.black, b.black);
            // Positions are sums of floats that the two layouts may reach along different ways, so
            // they may differ by 0.01, a thousandth of a millimetre.
            EXPECT_NEAR(a.x, b.x, 0.01);
            EXPECT_NEAR(a.y, b.y, 0.01);
            EXPECT_NEAR(a.w, b.w, 0.01);
            EXPECT_NEAR(a.h, b.h, 0.01);
            // Other kinds have no lines to compare. The print time is skipped only here, after its
            // place, size and kind have been checked: the fixed clock is set on the form alone, so
            // the texts may differ.
            if (a.kind != engine::ItemKind::Text || a.source == u"QRLabelPrintTime") continue;
            ASSERT_EQ(a.text->lines.size(), b.text->lines.size());
            for (size_t l = 0; l < a.text->lines.size(); ++l) EXPECT_EQ(a.text->lines[l].text, b.text->lines[l].text);
        }
    }
}

// Thirty-four workers fill three pages exactly, 10 + 12 + 12, which pushes the headings and the
// materials to a fourth. With twenty, page 2 has two worker rows' height left: enough for the
// headings, too little for a material row that also asks for theirs.
const FormatCase kFormatCases[] = {
    {"ThreeWorkersTwoMaterials", 3, 2, "QRBand1 QRBand2 QRBandRecordAll*3 ChildBand2 QRSubDetail1*2"},
    {"OneWorkerTwoMaterials", 1, 2, "QRBand1 QRBand2 QRBandRecordAll ChildBand2 QRSubDetail1*2"},
    {"ThreeWorkersNoMaterial", 3, 0, "QRBand1 QRBand2 QRBandRecordAll*3"},
    {"NoWorkersTwoMaterials", 0, 2, "QRBand1 QRBand2 QRBandRecordAll ChildBand2 QRSubDetail1*2"},
    {"NoWorkersNoMaterials", 0, 0, "QRBand1 QRBand2 QRBandRecordAll"},
    // Ten worker rows on page 1, twelve on each page after, the header on every page.
    {"ThreePagesOfWorkers", 34, 3,
     "QRBand1 QRBand2 QRBandRecordAll*10 | QRBand1 QRBandRecordAll*12 | QRBand1 QRBandRecordAll*12 | "
     "QRBand1 ChildBand2 QRSubDetail1*3"},
    // A material row needs room for its headings too (the link): the headings stay behind alone.
    {"MaterialsRunOver", 20, 6,
     "QRBand1 QRBand2 QRBandRecordAll*10 | QRBand1 QRBandRecordAll*10 ChildBand2 | QRBand1 QRSubDetail1*6"},
};

// The suite shares the prefix Form with the one above; the two stay apart by the name of their
// fixture.
INSTANTIATE_TEST_SUITE_P(Form, DispatchListInTheFormat, ::testing::ValuesIn(kFormatCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The header handler shows the order's row: texts as they are, dates from day 100 on.
TEST(DispatchListLayout, HeaderShowsTheOrdersRow) {
    DispatchList list(1, 0);
    const engine::Page page = list.generate().pages[0];
    // The same kind of value prints differently by control: the start is given as 08:00 but shows
    // its date alone, while the assignment date keeps its time. QRLabelCharge gets no value and
    // shows no text.
    const struct {
        const char* control;
        const char* text;
    } shownValues[] = {
        {"QRLabelId", "20001"},
        {"QRLabelMaintain_typ", "故障维修"},
        {"QRLabelMaintain_level", "紧急"},
        {"QRLabelBegin_dt", "2026-12-18"},
        {"QRLabelSite", "一号车间"},
        {"QRLabelPlan_dt", "2026-12-20"},
        {"QRRichTextApply_item", "更换主轴轴承"},
        {"QRRichTextNotice1", "带齐工具"},
        {"QRLabelAssign_dt", "2026-12-18 09:15"},
        {"QRLabelApply_oper", "李工"},
        {"QRLabelApply_dept", "生产部"},
        {"QRLabelPrintTime", "打印:2000-08-19 15:30"},
        {"QRLabelCharge", ""},
    };
    for (const auto& v : shownValues) EXPECT_EQ(shown(page, v.control), QString::fromUtf8(v.text)) << v.control;
}

// A date-time prints from day 100.0 (1900-04-09 00:00) on; earlier ones and NULL print nothing.
TEST(DispatchListLayout, DatesPrintFromTheHundredthDayOn) {
    // Days count from 1899-12-30 as day 0, so day 2 is 1900-01-01 and day 100 is 1900-04-09, 1900
    // having no leap day. One minute earlier is still a fraction below 100 and prints nothing.
    const struct {
        const char* name;
        QVariant begin;
        const char* shownText;
    } cases[] = {
        {"usual", QDateTime(QDate(2024, 3, 5), QTime(8, 30)), "2024-03-05"},
        {"day 100", QDateTime(QDate(1900, 4, 9), QTime(0, 0)), "1900-04-09"},
        {"a minute before", QDateTime(QDate(1900, 4, 8), QTime(23, 59)), ""},
        {"day 0", QDateTime(QDate(1899, 12, 30), QTime(0, 0)), ""},
        {"NULL", QVariant(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case, so no date from the case before can remain in the form's
        // labels.
        DispatchList list(1, 0);
        list.setHeader(20001, QStringLiteral("一号车间"), QStringLiteral("更换主轴轴承"), c.begin);
        EXPECT_EQ(shown(list.generate().pages[0], "QRLabelBegin_dt"), QString::fromUtf8(c.shownText));
    }
}

// NULL numbers as a host's database has them: hours under the mask "0.00" print its zero, the
// unmasked quantity and amount print nothing; a NULL name prints nothing.
TEST(DispatchListLayout, NullNumbersPrintAsTheirMaskSays) {
    // Starts without rows so that the four added below are the only ones, two workers and then two
    // materials.
    DispatchList list(0, 0);
    list.addWorker(QStringLiteral("钱明"), QVariant(), QString());
    list.addWorker(QStringLiteral("卫强"), QStringLiteral("4"));
    list.addMaterial(QStringLiteral("LS-0010"), QVariant(), QVariant());
    list.addMaterial(QStringLiteral("LS-0012"), QStringLiteral("20"), QVariant());
    const engine::Page page = list.generate().pages[0];
    // Gives one entry for each worker or material band on the page, "" where the control has no
    // text there. Each result has four entries: the first two for the workers, the last two for
    // the materials.
    auto column = [&](const char* control) {
        return test::textInBands(page, QString::fromLatin1(control), {"QRBandRecordAll", "QRSubDetail1"});
    };
    // The worker without hours shows 0.00, and the two blanks at the end are the material rows,
    // which do not have this control.
    EXPECT_EQ(column("QRDBText1"), (QStringList{"0.00", "4.00", "", ""}));
    EXPECT_EQ(column("QRDBText7"), (QStringList{"", "机修班", "", ""}));
    // The blank in third place is the NULL quantity itself, the first two are worker rows. Only
    // the last row has a value, and it prints as 20 without decimals because there is no mask.
    EXPECT_EQ(column("QRDBText5"), (QStringList{"", "", "", "20"}));
    EXPECT_EQ(column("QRDBText6"), (QStringList{"", "", "", ""}));
    EXPECT_EQ(column("QRDBText3"), (QStringList{"", "", "LS-0010", "LS-0012"}));
}

TEST(DispatchListLayout, EleventhRowStartsPageTwoBelowTheHeader) {
    // One row more than the ten that fit on the first page, the smallest list that needs a second.
    DispatchList list(11, 0);
    const engine::Document doc = list.generate();
    ASSERT_EQ(doc.pageCount(), 2);
    const auto& page2 = doc.pages[1].bands;
    // Two bands mean the header and the eleventh row: the column headings of QRBand2 are not
    // repeated.
    ASSERT_EQ(page2.size(), 2u);
    EXPECT_EQ(page2[0].name, QStringLiteral("QRBand1"));
    EXPECT_EQ(page2[0].y, 50);
    // The row follows the header directly, at 50 for the margin plus 685 for the header's height.
    // On page 1 the headings of QRBand2 come in between and push the first row lower.
    EXPECT_EQ(page2[1].y, 50 + 685);
    // The whole header, frame included, repeats.
    EXPECT_EQ(doc.pages[0].items.size() > 30, true);
    // The header's frame is drawn as fills under the band's own name, one for each of its four
    // sides.
    EXPECT_EQ(test::itemsOf(doc.pages[1], QStringLiteral("QRBand1"), ItemKind::Fill).size(), 4u);
    EXPECT_EQ(test::textOf(doc.pages[1], QStringLiteral("QRLabel1")).text->lines[0].text,
              QStringLiteral("维修派工单"));
}

TEST(DispatchListLayout, HeaderLabelsStandWhereTheTableSays) {
    DispatchList list(1, 0);
    const engine::Page page = list.generate().pages[0];
    struct Where {
        const char* control;
        float x, y;
        const char* text;
    };
    // Places are measured from the top of the header. The last two labels belong to the headings
    // band below it, hence 685 for the header's height plus 32 within their own band.
    const Where labels[] = {
        {"QRLabel11", 64, 42, "ID:"},          {"QRLabelId", 127, 42, "20001"},
        {"QRLabel1", 593, 21, "维修派工单"},   {"QRLabel2", 42, 127, "维修类型"},
        {"QRLabel8", 810, 127, "开工日期"},    {"QRLabel10", 42, 191, "维修地点"},
        {"QRLabel19", 852, 191, "报修人"},     {"QRLabel20", 1169, 191, "报修部门"},
        {"QRLabel3", 804, 254, "派工备注"},    {"QRLabel14", 64, 614, "派工签字"},
        {"QRLabel15", 1122, 614, "验收签字"},  {"QRLabel5", 106, 685 + 32, "班 组"},
        {"QRLabel17", 1397, 685 + 32, "签字"},
    };
    for (const Where& w : labels) {
        SCOPED_TRACE(w.control);
        const engine::Item& item = test::textOf(page, QString::fromLatin1(w.control));
        EXPECT_FLOAT_EQ(item.x, kLeft + w.x);
        EXPECT_FLOAT_EQ(item.y, kTop + w.y);
        ASSERT_EQ(item.text->lines.size(), 1u);
        EXPECT_EQ(item.text->lines[0].text, QString::fromUtf8(w.text));
        // The line begins at the left edge of its box, so the item's x is also where the text
        // starts.
        EXPECT_FLOAT_EQ(item.text->lines[0].x, 0);
    }
    // The rules run through the middle of their boxes, from x 4.2 over 148.4.
    const auto rules = test::itemsOf(page, QStringLiteral("QRShape1"), ItemKind::Rule);
    ASSERT_EQ(rules.size(), 1u);
    // The middle is compared, not the top, so the check does not depend on how thick the rule is
    // drawn.
    EXPECT_FLOAT_EQ(rules[0]->y + rules[0]->h / 2, kTop + 97);
    EXPECT_FLOAT_EQ(rules[0]->x, kLeft + 42);
    EXPECT_FLOAT_EQ(rules[0]->w, 1484);
    // Empty values print nothing but their underline.
    EXPECT_TRUE(test::itemsOf(page, QStringLiteral("QRLabelCharge"), ItemKind::Text).empty());
    EXPECT_TRUE(test::itemsOf(page, QStringLiteral("QRLabel18"), ItemKind::Text).empty());
    // A control can leave two sorts of fill, a white box and a black underline. Only the black
    // ones are gathered, so a white box cannot be taken for the line.
    std::vector<const engine::Item*> underline;
    for (const engine::Item* fill : test::itemsOf(page, QStringLiteral("QRLabelCharge"), ItemKind::Fill))
        if (fill->black) underline.push_back(fill);
    ASSERT_EQ(underline.size(), 1u);
    EXPECT_FLOAT_EQ(underline[0]->w, 320);
    // The underline's lower edge lies on the bottom of the box, which starts at 614 and is 45
    // high: 659 below the margin.
    EXPECT_NEAR(underline[0]->y + underline[0]->h, kTop + 614 + 45, 0.01);
}

TEST(DispatchListLayout, LongIdGrowsToTheRightAndSiteKeepsItsFirstLine) {
    DispatchList list(1, 0);
    // Long enough to wrap at the box's width of 659; a shorter text would fit on one line and
    // leave nothing to cut.
    const QString longSite = QStringLiteral("第二生产基地东区三号联合厂房北侧二层设备维修间旁边的空压机房及其附属管道");
    list.setHeader(QStringLiteral("2000100020003000400050006"), longSite);
    const engine::Page page = list.generate().pages[0];
    const engine::Item& id = test::textOf(page, QStringLiteral("QRLabelId"));
    ASSERT_EQ(id.text->lines.size(), 1u);
    EXPECT_EQ(id.text->lines[0].text, QStringLiteral("2000100020003000400050006"));
    EXPECT_FLOAT_EQ(id.x, kLeft + 127);
    // The left edge has not moved, so a width beyond 146 is growth to the right. The "ID:" label
    // in front must therefore stay where it was, as the next check says.
    EXPECT_GT(id.w, 146);
    EXPECT_FLOAT_EQ(test::textOf(page, QStringLiteral("QRLabel11")).x, kLeft + 64);
    const engine::Item& site = test::textOf(page, QStringLiteral("QRLabelSite"));
    ASSERT_EQ(site.text->lines.size(), 1u);
    const QString first = site.text->lines[0].text;
    EXPECT_TRUE(longSite.startsWith(first));
    // Together with the check before it: what prints is a true beginning of the text, and
    // something of it has been left out.
    EXPECT_LT(first.size(), longSite.size());
    EXPECT_LE(site.text->lines[0].width, 659);
    EXPECT_GT(site.text->lines[0].width, 659 - 40);  // the line is filled up to the box's width
    // The box stays 45 high, so the wrapped rest is dropped and does not push the form down.
    EXPECT_FLOAT_EQ(site.h, 45);
}

TEST(DispatchListLayout, CarriageReturnStartsALineThatDoesNotFit) {
    DispatchList list(1, 0);
    // Both parts would fit the width side by side, so it is the line break that ends the line. The
    // second line finds no room in the height of the box and is dropped.
    list.setHeader(20001, QStringLiteral("一号车间\r\n东侧"));
    const engine::Page page = list.generate().pages[0];
    const engine::Item& site = test::textOf(page, QStringLiteral("QRLabelSite"));
    ASSERT_EQ(site.text->lines.size(), 1u);
    EXPECT_EQ(site.text->lines[0].text, QStringLiteral("一号车间"));
}

TEST(DispatchListLayout, OverlapsPaintInTheStatedOrder) {
    DispatchList list(1, 1);
    // Throws away the constructor's worker, so the row with the overlong team name is the only one
    // and the first that indexOf() finds.
    list.workers = data::MemoryDataSet(kWorkerColumns, {});
    list.addWorker(QStringLiteral("欧阳长青"), QStringLiteral("8"), QStringLiteral("设备维修保障中心第一机修班组"));
    const engine::Page page = list.generate().pages[0];
    // Items are painted in list order, so a higher index lies on top. The upper control is looked
    // up by its fill, since it is the box that hides what is below, not its text.
    auto after = [&](const char* top, const char* below, ItemKind belowKind) {
        SCOPED_TRACE(std::string(top) + " over " + below);
        const int cover = test::indexOf(page, QString::fromLatin1(top), ItemKind::Fill);
        const int covered = test::indexOf(page, QString::fromLatin1(below), belowKind);
        // A control that is not found has index -1. These checks leave the lambda before that
        // could be used as an index below, where it would turn into a huge size_t.
        ASSERT_GE(cover, 0);
        ASSERT_GE(covered, 0);
        EXPECT_GT(cover, covered);
        EXPECT_FALSE(page.items[size_t(cover)].black);  // the white box of the upper control
    };
    after("QRLabel19", "QRLabelSite", ItemKind::Fill);        // over the site's underline
    after("QRLabelBegin_dt", "QRLabel6", ItemKind::Text);     // over the start of 预计完成
    after("QRLabel20", "QRLabelApply_oper", ItemKind::Fill);  // over the requester's underline
    after("QRDBText8", "QRDBText7", ItemKind::Text);          // work type over a long team name
    // A white box over blank paper paints nothing and is left out.
    EXPECT_EQ(test::indexOf(page, QStringLiteral("QRLabel1"), ItemKind::Fill), -1);
    // -1 is the answer wanted here: no fill was recorded for the control.
    EXPECT_EQ(test::indexOf(page, QStringLiteral("QRDBText1"), ItemKind::Fill), -1);
    // The band frame goes on top of its controls.
    EXPECT_GT(test::indexOf(page, QStringLiteral("QRBand1"), ItemKind::Fill),
              test::indexOf(page, QStringLiteral("QRLabel18"), ItemKind::Fill));
}

TEST(DispatchListLayout, NumbersStayAnchoredWhateverTheirLength) {
    // From one character to twelve, so that a text which grew in the wrong direction would move
    // its anchor by far more than the tolerance.
    const char* values[] = {"1", "35.5", "12345.67", "98765432.125"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        DispatchList list(1, 1);
        // Clears the constructor's material, leaving the row with the value under test as the only
        // one.
        list.materials = data::MemoryDataSet(kMaterialColumns, {});
        list.addMaterial(QStringLiteral("M1"), QString::fromLatin1(value), QString::fromLatin1(value));
        const engine::Page page = list.generate().pages[0];
        const engine::Item& amount = test::textOf(page, QStringLiteral("QRDBText6"));
        const engine::Item& nums = test::textOf(page, QStringLiteral("QRDBText5"));
        EXPECT_EQ(amount.text->lines[0].text, QString::fromLatin1(value));
        // The amount is anchored at its right edge, 1278, and grows to the left; the quantity is
        // anchored at its middle, 925.5, and grows both ways. The box is checked first, then the
        // measured text within it, with a slightly wider tolerance.
        EXPECT_NEAR(amount.x + amount.w, kLeft + 1278, 0.01);
        EXPECT_NEAR(amount.x + amount.text->lines[0].x + amount.text->lines[0].width, kLeft + 1278, 0.05);
        EXPECT_NEAR(nums.x + nums.w / 2, kLeft + 925.5, 0.01);
        EXPECT_NEAR(nums.x + nums.text->lines[0].x + nums.text->lines[0].width / 2, kLeft + 925.5, 0.05);
        // The material's number is anchored at the left and must not move when the figures beside
        // it get longer.
        EXPECT_FLOAT_EQ(test::textOf(page, QStringLiteral("QRDBText3")).x, kLeft + 64);
    }
}

TEST(DispatchListLayout, EightHoursPrintCentredAsEightPointZeroZero) {
    DispatchList list(1, 0);
    const engine::Page page = list.generate().pages[0];
    const engine::Item& hours = test::textOf(page, QStringLiteral("QRDBText1"));
    ASSERT_EQ(hours.text->lines.size(), 1u);
    EXPECT_EQ(hours.text->lines[0].text, QStringLiteral("8.00"));
    // The centre of the text is the box's x, plus the line's offset in it, plus half the line's
    // width.
    EXPECT_NEAR(hours.x + hours.text->lines[0].x + hours.text->lines[0].width / 2, kLeft + 1218.5, 0.05);
    // Down the first page: the header's 685, the headings band's 90, then 19 inside the worker
    // row.
    EXPECT_FLOAT_EQ(hours.y, kTop + 685 + 90 + 19);
}

TEST(DispatchListLayout, EmptyWorkerRowShowsZeroHours) {
    // No worker at all still prints one row, whose values are empty. The hours then go through
    // their mask like a NULL and give 0.00, while the unmasked control below stays blank.
    DispatchList list(0, 0);
    const engine::Page page = list.generate().pages[0];
    EXPECT_EQ(test::textOf(page, QStringLiteral("QRDBText1")).text->lines[0].text, QStringLiteral("0.00"));
    EXPECT_TRUE(test::itemsOf(page, QStringLiteral("QRDBText2"), ItemKind::Text).empty());
}

TEST(DispatchListLayout, RichTextIsCutAtTheBoxBottom) {
    DispatchList list(1, 0);
    QString items;
    // Thirty lines ended by their own breaks, several times what the box can hold, so the cut
    // happens whatever the exact line height is.
    for (int i = 1; i <= 30; ++i) items += QStringLiteral("%1. 更换主轴轴承并校正同心度\n").arg(i);
    list.setHeader(20001, QStringLiteral("一号车间"), items);
    const engine::Page page = list.generate().pages[0];
    const engine::Item& rich = test::textOf(page, QStringLiteral("QRRichTextApply_item"));
    EXPECT_FLOAT_EQ(rich.h, 299);
    EXPECT_FLOAT_EQ(rich.w, 532);
    // The cut text is flagged as overflowing, so the loss can be told from a text that just ends
    // there.
    EXPECT_TRUE(rich.text->overflows);
    EXPECT_GE(rich.text->lines.size(), 8u);  // 29.9 mm of 10-point lines
    EXPECT_LE(rich.text->lines.size(), 9u);
    // Taking 40, more than a 10-point line rises above its baseline, gives a place no lower than
    // the top of the last line. That line may run past the bottom edge, but it has to begin above
    // it.
    EXPECT_LT(rich.text->lines.back().baseline - 40, 299);  // nothing starts below the box
    // Laid out a second time, the header band still has its usual height: the long text neither
    // stretches its box nor moves the bands below.
    EXPECT_EQ(list.generate().pages[0].bands[0].height, 685);
}

}  // namespace
