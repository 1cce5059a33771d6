// The built-in dispatch list laid out by the engine; the run's handlers are plain test code.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "EngineTestSupport.h"
#include "data/MemoryDataSet.h"
#include "dispatchlist/layout/DispatchListLayout.h"
#include "engine/Generation.h"
#include "engine/Report.h"

using namespace ostrivan;
using data::FieldKind;
using engine::ItemKind;

namespace {

// An item at x 64 in its band is expected at 164 on the page, and the header band starts at y 50.
// Lengths are tenths of a millimetre.
constexpr float kLeft = 100, kTop = 50;  // margins: Document x and y are page-absolute

// Joins the real layout to two in-memory data sets and stands in for the form's handlers. The
// report keeps pointers to the data sets and the handlers capture this, so an instance must stay
// where it was built. Tests may change rows, labels or handlers between construction and
// generate().
struct DispatchList {
    std::unique_ptr<engine::Report> report = dispatchlist::loadDispatchListLayout();
    data::MemoryDataSet workers{{{QStringLiteral("TeamNm"), FieldKind::Text},
                                 {QStringLiteral("WorktypeNm"), FieldKind::Text},
                                 {QStringLiteral("worker_nm"), FieldKind::Text},
                                 {QStringLiteral("manhour"), FieldKind::Decimal}},
                                {}};
    data::MemoryDataSet materials{{{QStringLiteral("TeamNm"), FieldKind::Text},
                                   {QStringLiteral("material_id"), FieldKind::Text},
                                   {QStringLiteral("material_nm"), FieldKind::Text},
                                   {QStringLiteral("material_nums"), FieldKind::Decimal},
                                   {QStringLiteral("amount"), FieldKind::Decimal}},
                                  {}};
    int PrintedWorkerRows = 0;
    int headerFills = 0;
    QString site = QStringLiteral("一号车间");

    DispatchList(int workerRows, int materialRows, bool link = true) {
        for (int i = 0; i < workerRows; ++i)
            workers.appendRow({QStringLiteral("机修班"), QStringLiteral("钳工"),
                               QStringLiteral("工人%1").arg(i + 1), QStringLiteral("8")});
        for (int i = 0; i < materialRows; ++i)
            materials.appendRow({QStringLiteral("机修班"), QStringLiteral("M%1").arg(i + 1),
                                 QStringLiteral("轴承"), QStringLiteral("2"), QStringLiteral("35.5")});
        report->setDataSet(QStringLiteral("ADOQuery3"), &workers);
        report->setDataSet(QStringLiteral("ADOQuery1"), &materials);
        engine::Band* child = report->band(QStringLiteral("ChildBand2"));
        engine::Band* rows = report->band(QStringLiteral("QRSubDetail1"));
        // The link makes a material row ask for room together with its headings. Without it
        // ChildBand2 can still print, as the child of the worker row.
        if (link) {
            rows->setLinkBand(child);
            rows->setHeaderBand(child);
        }
        // Without this reset a second generate() on the same object would start from the old count
        // and let the materials in after the first worker.
        report->beforePrint = [this] { PrintedWorkerRows = 0; };
        // Runs each time the header is about to print, once a page, which makes headerFills
        // comparable with the page count.
        report->band(QStringLiteral("QRBand1"))->beforePrint = [this](engine::Band&, bool&) {
            ++headerFills;
            report->control(QStringLiteral("QRLabelPrintTime"))
                ->setText(QStringLiteral("打印:2000-08-19 15:30"));
            report->control(QStringLiteral("QRLabelId"))->setText(QStringLiteral("20001"));
            report->control(QStringLiteral("QRLabelSite"))->setText(site);
            report->control(QStringLiteral("QRLabelCharge"))->setText(QString());
        };
        // Decides after each worker row whether the materials may follow. With 3 workers and 2
        // materials the bands stay off after rows 1 and 2 and come on after row 3. It has to run
        // before the child band is considered, so that the last row's own switch takes effect.
        report->band(QStringLiteral("QRBandRecordAll"))->afterPrint = [this, child, rows](engine::Band&,
                                                                                          bool) {
            ++PrintedWorkerRows;
            // With no workers the band still prints one blank row, so the count is 1 against 0
            // rows; >= lets the materials follow there too, where == would not.
            const bool on = PrintedWorkerRows >= workers.rowCount() && materials.rowCount() > 0;
            child->enabled = on;
            rows->enabled = on;
        };
    }
    engine::Document generate() {
        // Lives until generate() returns, since the engine measures text with it during the whole
        // layout.
        test::MetricsDevice device;
        return engine::generate(*report, device.device());
    }
};

// Turns the placed bands into one line that can be compared as a whole, with " | " between pages.
// Three worker rows in a row become QRBandRecordAll*3, and a run ends at the page break.
QString sequence(const engine::Document& doc) {
    // Band names only, runs of rows counted: "QRBand1 QRBand2 QRBandRecordAll*3 ...".
    QStringList pages;
    for (const engine::Page& page : doc.pages) {
        QStringList names;
        QString last;
        int run = 0;
        // Writes out the run that just ended. It does nothing before the first band, when run is
        // still 0.
        auto flush = [&] {
            if (run) names << (run > 1 ? QStringLiteral("%1*%2").arg(last).arg(run) : last);
        };
        for (const engine::PlacedBand& b : page.bands) {
            if (b.name == last) {
                ++run;
                continue;
            }
            flush();
            last = b.name;
            run = 1;
        }
        // The last run of a page has no following band to close it.
        flush();
        pages << names.join(u' ');
    }
    return pages.join(QStringLiteral(" | "));
}

struct ListCase {
    const char* name;
    int workers, materials;
    bool link;
    // In the notation of sequence().
    const char* expected;
};

class DispatchListPages : public ::testing::TestWithParam<ListCase> {};

TEST_P(DispatchListPages, BandsFollowTheRun) {
    const ListCase& c = GetParam();
    DispatchList list(c.workers, c.materials, c.link);
    const engine::Document doc = list.generate();
    EXPECT_EQ(sequence(doc).toStdString(), c.expected);
    // One fill for each page: a header that was repeated without its handler would give a lower
    // number.
    EXPECT_EQ(list.headerFills, doc.pageCount());
}

// The page case adds up to its forty workers, 10 + 12 + 12 + 6. In the two cases without workers
// the record band still prints once, and that blank row is what allows the materials to follow.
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

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Engine, DispatchListPages, ::testing::ValuesIn(kListCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(DispatchListLayout, EleventhRowStartsPageTwoBelowTheHeader) {
    DispatchList list(11, 0);
    const engine::Document doc = list.generate();
    ASSERT_EQ(doc.pageCount(), 2);
    const auto& page2 = doc.pages[1].bands;
    ASSERT_EQ(page2.size(), 2u);
    EXPECT_EQ(page2[0].name, QStringLiteral("QRBand1"));
    EXPECT_EQ(page2[0].y, 50);
    // The row follows directly below the 685 high header. On page one the column headings stand
    // between them, which is why fewer rows fit there.
    EXPECT_EQ(page2[1].y, 50 + 685);
    // The whole header, frame included, repeats.
    EXPECT_EQ(doc.pages[0].items.size() > 30, true);
    // These fills belong to the band itself and not to a control, so they show that the frame is
    // drawn again.
    EXPECT_EQ(test::itemsOf(doc.pages[1], QStringLiteral("QRBand1"), ItemKind::Fill).size(), 4u);
    EXPECT_EQ(test::textOf(doc.pages[1], QStringLiteral("QRLabel1")).text->lines[0].text,
              QStringLiteral("维修派工单"));
}

TEST(DispatchListLayout, HeaderLabelsStandWhereTheTableSays) {
    DispatchList list(1, 0);
    // The page is copied because the document is a temporary that ends with this statement. The
    // item references taken below point into the copy.
    const engine::Page page = list.generate().pages[0];
    struct Where {
        const char* control;
        float x, y;
        const char* text;
    };
    // Positions count from the top left of the header band. The column headings belong to the next
    // band, hence 685 plus their own offset: QRLabel5 is expected at 106 + 100 across and 717 + 50
    // down.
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
        // A line's x is relative to its item, so zero means that the text begins at the item's
        // left edge.
        EXPECT_FLOAT_EQ(item.text->lines[0].x, 0);
    }
    // The rules run through the middle of their boxes, from x 4.2 over 148.4.
    const auto rules = test::itemsOf(page, QStringLiteral("QRShape1"), ItemKind::Rule);
    ASSERT_EQ(rules.size(), 1u);
    // The rule item may be taller than its line, so the test compares the middle of the box and
    // not its top.
    EXPECT_FLOAT_EQ(rules[0]->y + rules[0]->h / 2, kTop + 97);
    EXPECT_FLOAT_EQ(rules[0]->x, kLeft + 42);
    EXPECT_FLOAT_EQ(rules[0]->w, 1484);
    // Empty values print nothing but their underline.
    EXPECT_TRUE(test::itemsOf(page, QStringLiteral("QRLabelCharge"), ItemKind::Text).empty());
    EXPECT_TRUE(test::itemsOf(page, QStringLiteral("QRLabel18"), ItemKind::Text).empty());
    // A control can have a white background fill as well as a black underline; only the black ones
    // are counted.
    std::vector<const engine::Item*> underline;
    for (const engine::Item* fill : test::itemsOf(page, QStringLiteral("QRLabelCharge"), ItemKind::Fill))
        if (fill->black) underline.push_back(fill);
    ASSERT_EQ(underline.size(), 1u);
    EXPECT_FLOAT_EQ(underline[0]->w, 320);
    // The underline lies at the bottom of the label's box, which begins at 614 and is 45 high.
    EXPECT_NEAR(underline[0]->y + underline[0]->h, kTop + 614 + 45, 0.01);
}

TEST(DispatchListLayout, LongIdGrowsToTheRightAndSiteKeepsItsFirstLine) {
    DispatchList list(1, 0);
    list.site = QStringLiteral("第二生产基地东区三号联合厂房北侧二层设备维修间旁边的空压机房及其附属管道");
    // Replaces the handler set by the constructor, so the other labels keep what the layout gives
    // them and headerFills no longer counts.
    list.report->band(QStringLiteral("QRBand1"))->beforePrint = [&](engine::Band&, bool&) {
        list.report->control(QStringLiteral("QRLabelId"))
            ->setText(QStringLiteral("2000100020003000400050006"));
        list.report->control(QStringLiteral("QRLabelSite"))->setText(list.site);
    };
    const engine::Page page = list.generate().pages[0];
    const engine::Item& id = test::textOf(page, QStringLiteral("QRLabelId"));
    EXPECT_FLOAT_EQ(id.x, kLeft + 127);
    // The box has grown beyond its width of 146 while its left edge stayed at 127, so a long id
    // extends to the right and does not push its caption away.
    EXPECT_GT(id.w, 146);
    EXPECT_FLOAT_EQ(test::textOf(page, QStringLiteral("QRLabel11")).x, kLeft + 64);
    const engine::Item& site = test::textOf(page, QStringLiteral("QRLabelSite"));
    ASSERT_EQ(site.text->lines.size(), 1u);
    const QString first = site.text->lines[0].text;
    EXPECT_TRUE(list.site.startsWith(first));
    // The printed line is a true beginning of the site and shorter than it, so the text was broken
    // to the width and the rest dropped.
    EXPECT_LT(first.size(), list.site.size());
    EXPECT_LE(site.text->lines[0].width, 659);
    EXPECT_GT(site.text->lines[0].width, 659 - 40);  // the line is filled up to the box's width
    // The height stays that of a single line, although the whole text would need more.
    EXPECT_FLOAT_EQ(site.h, 45);
}

TEST(DispatchListLayout, CarriageReturnStartsALineThatDoesNotFit) {
    DispatchList list(1, 0);
    // The break forces a second line, which finds no room in a box one line high, so only the part
    // before it prints.
    list.site = QStringLiteral("一号车间\r\n东侧");
    const engine::Page page = list.generate().pages[0];
    const engine::Item& site = test::textOf(page, QStringLiteral("QRLabelSite"));
    ASSERT_EQ(site.text->lines.size(), 1u);
    EXPECT_EQ(site.text->lines[0].text, QStringLiteral("一号车间"));
}

TEST(DispatchListLayout, OverlapsPaintInTheStatedOrder) {
    DispatchList list(1, 1);
    // The row made by the constructor is replaced by one whose team name is too long for its
    // column, so that it reaches under the work type.
    list.workers.clear();
    list.workers.setColumns({{QStringLiteral("TeamNm"), FieldKind::Text},
                             {QStringLiteral("WorktypeNm"), FieldKind::Text},
                             {QStringLiteral("worker_nm"), FieldKind::Text},
                             {QStringLiteral("manhour"), FieldKind::Decimal}});
    list.workers.appendRow({QStringLiteral("设备维修保障中心第一机修班组"), QStringLiteral("钳工"),
                            QStringLiteral("欧阳长青"), QStringLiteral("8")});
    const engine::Page page = list.generate().pages[0];
    // Items are painted in list order, so a higher index lies on top. The fill of the upper
    // control must come after the given item of the lower one, otherwise the lower one would show
    // through.
    auto after = [&](const char* top, const char* below, ItemKind belowKind) {
        SCOPED_TRACE(std::string(top) + " over " + below);
        const int cover = test::indexOf(page, QString::fromLatin1(top), ItemKind::Fill);
        const int covered = test::indexOf(page, QString::fromLatin1(below), belowKind);
        // indexOf gives -1 for an item that is not there. Without these two checks a missing lower
        // item would pass as correctly covered.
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
    // So -1 is the expected answer here: nothing lies below these two controls.
    EXPECT_EQ(test::indexOf(page, QStringLiteral("QRDBText1"), ItemKind::Fill), -1);
    // The band frame goes on top of its controls.
    EXPECT_GT(test::indexOf(page, QStringLiteral("QRBand1"), ItemKind::Fill),
              test::indexOf(page, QStringLiteral("QRLabel18"), ItemKind::Fill));
}

TEST(DispatchListLayout, NumbersStayAnchoredWhateverTheirLength) {
    // From one character to twelve, so that an anchor which depended on the width of the text
    // would move visibly.
    const char* values[] = {"1", "35.5", "12345.67", "98765432.125"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        DispatchList list(1, 1);
        // The default row is dropped, because its fixed values would print beside the one under
        // test.
        list.materials.clear();
        list.materials.setColumns({{QStringLiteral("material_id"), FieldKind::Text},
                                   {QStringLiteral("material_nm"), FieldKind::Text},
                                   {QStringLiteral("material_nums"), FieldKind::Decimal},
                                   {QStringLiteral("amount"), FieldKind::Decimal}});
        list.materials.appendRow({QStringLiteral("M1"), QStringLiteral("轴承"), QString::fromLatin1(value),
                                  QString::fromLatin1(value)});
        const engine::Page page = list.generate().pages[0];
        const engine::Item& amount = test::textOf(page, QStringLiteral("QRDBText6"));
        const engine::Item& nums = test::textOf(page, QStringLiteral("QRDBText5"));
        EXPECT_EQ(amount.text->lines[0].text, QString::fromLatin1(value));
        // The amount is held at its right edge, 1278 from the margin, and grows to the left. The
        // next check measures the text itself, since a correct box could still hold a misplaced
        // line.
        EXPECT_NEAR(amount.x + amount.w, kLeft + 1278, 0.01);
        EXPECT_NEAR(amount.x + amount.text->lines[0].x + amount.text->lines[0].width, kLeft + 1278, 0.05);
        // The quantity is held at its middle, 925.5 from the margin, and so grows evenly to both
        // sides.
        EXPECT_NEAR(nums.x + nums.w / 2, kLeft + 925.5, 0.01);
        EXPECT_NEAR(nums.x + nums.text->lines[0].x + nums.text->lines[0].width / 2, kLeft + 925.5, 0.05);
        EXPECT_FLOAT_EQ(test::textOf(page, QStringLiteral("QRDBText3")).x, kLeft + 64);
    }
}

TEST(DispatchListLayout, EightHoursPrintCentredAsEightPointZeroZero) {
    DispatchList list(1, 0);
    const engine::Page page = list.generate().pages[0];
    const engine::Item& hours = test::textOf(page, QStringLiteral("QRDBText1"));
    ASSERT_EQ(hours.text->lines.size(), 1u);
    // The data set holds 8, and the control's mask adds the two decimals.
    EXPECT_EQ(hours.text->lines[0].text, QStringLiteral("8.00"));
    EXPECT_NEAR(hours.x + hours.text->lines[0].x + hours.text->lines[0].width / 2, kLeft + 1218.5, 0.05);
    // Adds up the top margin 50, the header 685, the column headings 90 and the control's offset
    // of 19 in its row, 844 in all.
    EXPECT_FLOAT_EQ(hours.y, kTop + 685 + 90 + 19);
}

TEST(DispatchListLayout, EmptyWorkerRowShowsZeroHours) {
    DispatchList list(0, 0);
    const engine::Page page = list.generate().pages[0];
    // The record band prints once even without data. The mask turns the missing hours into 0.00,
    // while the unmasked worker name leaves no text at all.
    EXPECT_EQ(test::textOf(page, QStringLiteral("QRDBText1")).text->lines[0].text, QStringLiteral("0.00"));
    EXPECT_TRUE(test::itemsOf(page, QStringLiteral("QRDBText2"), ItemKind::Text).empty());
}

TEST(DispatchListLayout, RichTextIsCutAtTheBoxBottom) {
    DispatchList list(1, 0);
    QString items;
    for (int i = 1; i <= 30; ++i) items += QStringLiteral("%1. 更换主轴轴承并校正同心度\n").arg(i);
    list.report->control(QStringLiteral("QRRichTextApply_item"))->clearLines();
    // All thirty lines arrive as one string, so the control has to split it at the line feeds
    // itself.
    list.report->control(QStringLiteral("QRRichTextApply_item"))->addLine(items);
    const engine::Page page = list.generate().pages[0];
    const engine::Item& rich = test::textOf(page, QStringLiteral("QRRichTextApply_item"));
    EXPECT_FLOAT_EQ(rich.h, 299);
    EXPECT_FLOAT_EQ(rich.w, 532);
    EXPECT_TRUE(rich.text->overflows);
    // The count is given as a range because the exact line height depends on the font's
    // measurements.
    EXPECT_GE(rich.text->lines.size(), 8u);  // 29.9 mm of 10-point lines
    EXPECT_LE(rich.text->lines.size(), 9u);
    // Taking 40 from the baseline gives roughly the top of the last line, which must still lie
    // inside the 299 high box.
    EXPECT_LT(rich.text->lines.back().baseline - 40, 299);  // nothing starts below the box
    // The long text must not stretch the header, since every position below relies on 685.
    EXPECT_EQ(list.generate().pages[0].bands[0].height, 685);
}

}  // namespace
