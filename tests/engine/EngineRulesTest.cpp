// SPDX-License-Identifier: Apache-2.0
// Band order, room test and switching on small synthetic reports.
#include <gtest/gtest.h>

#include <QBuffer>

#include <functional>

#include "EngineTestSupport.h"
#include "data/MemoryDataSet.h"
#include "engine/Generation.h"
#include "engine/GenerationError.h"
#include "render/PdfWriter.h"
#include "engine/Report.h"

using namespace ostrivan;
using engine::BandKind;

namespace {

// Printable area 100 high from y 10 to 110. Header PH 20, title T 10, detail D 10 with child
// C 5, sub-detail S 10 over its own rows with header H 5 (a child band of nothing).
struct Synthetic {
    engine::Report report{QStringLiteral("R")};
    data::MemoryDataSet master{{{QStringLiteral("n"), data::FieldKind::Integer}}, {}};
    data::MemoryDataSet rows{{{QStringLiteral("m"), data::FieldKind::Integer}}, {}};
    engine::Band *ph, *t, *d, *c, *h, *s;

    Synthetic(int masterRows, int subRows) {
        report.page = {1000, 120, 10, 10, 0, 0, 1, 0};
        report.masterDataSetName = QStringLiteral("M");
        report.printIfEmpty = true;
        for (int i = 0; i < masterRows; ++i) master.appendRow({i});
        for (int i = 0; i < subRows; ++i) rows.appendRow({i});
        report.setDataSet(QStringLiteral("M"), &master);
        report.setDataSet(QStringLiteral("S"), &rows);
        ph = &add("PH", BandKind::PageHeader, 20);
        t = &add("T", BandKind::Title, 10);
        d = &add("D", BandKind::Detail, 10);
        c = &add("C", BandKind::Child, 5);
        c->setParentBand(d);
        h = &add("H", BandKind::Child, 5);
        s = &add("S", BandKind::SubDetail, 10);
        s->dataSetName = QStringLiteral("S");
        s->setHeaderBand(h);
    }
    engine::Band& add(const char* name, BandKind kind, int height) {
        engine::Band& band = report.addBand(QString::fromLatin1(name), kind);
        band.height = height;
        return band;
    }
    QString run() {
        test::MetricsDevice device;
        return test::bandSequence(engine::generate(report, device.device()));
    }
};

struct OrderCase {
    const char* name;
    int masterRows, subRows;
    std::function<void(Synthetic&)> setup;
    const char* expected;
};

class BandOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(BandOrder, PagesHoldTheBandsInOrder) {
    const OrderCase& c = GetParam();
    Synthetic report(c.masterRows, c.subRows);
    if (c.setup) c.setup(report);
    EXPECT_EQ(report.run().toStdString(), c.expected);
}

const OrderCase kOrderCases[] = {
    // Detail, its child, then the sub-detail's header and rows; the last S ends exactly at the
    // bottom (100 + 10 = 110) and the next one starts page 2.
    {"DetailChildSubDetail", 2, 2, nullptr,
     "1:PH@10 T@30 D@40 C@50 H@55 S@60 S@70 D@80 C@90 H@95 S@100 | 2:PH@10 S@30"},
    {"DisabledChildTakesNoRoom", 2, 1, [](Synthetic& r) { r.c->enabled = false; },
     "1:PH@10 T@30 D@40 H@50 S@55 D@65 H@75 S@80"},
    {"HandlerChangeOfEnabledHolds", 3, 0,
     [](Synthetic& r) {
         r.s->enabled = false;
         r.c->afterPrint = [](engine::Band& self, bool) { self.enabled = false; };
     },
     "1:PH@10 T@30 D@40 C@50 D@55 D@65"},
    {"BeforePrintCancelsOneRow", 3, 0,
     [](Synthetic& r) {
         r.s->enabled = false;
         r.d->beforePrint = [&r](engine::Band&, bool& print) { print = r.master.fieldValue(0).toInt() != 1; };
     },
     "1:PH@10 T@30 D@40 C@50 C@55 D@60 C@70"},
    // Without the link the S row fits in the 12 left after the header H; with it it needs 15.
    {"RoomTestWithoutLink", 1, 1, [](Synthetic& r) { r.d->height = 48; }, "1:PH@10 T@30 D@40 C@88 H@93 S@98"},
    {"RoomTestWithLink", 1, 1,
     [](Synthetic& r) {
         r.d->height = 48;
         r.s->setLinkBand(r.h);
     },
     "1:PH@10 T@30 D@40 C@88 H@93 | 2:PH@10 S@30"},
    // A chain taller than the room below the page header (80): the band alone decides.
    {"LinkChainTallerThanPage", 1, 1,
     [](Synthetic& r) {
         r.d->height = 53;
         r.h->height = 78;
         r.s->height = 25;
         r.c->enabled = false;
         r.s->setLinkBand(r.h);
     },
     "1:PH@10 T@30 D@40 | 2:PH@10 H@30 | 3:PH@10 S@30"},
    // A band exactly as tall as the room below the page header fits there.
    {"BandAsTallAsTheRoom", 2, 0,
     [](Synthetic& r) {
         r.d->height = 80;
         r.c->enabled = false;
     },
     "1:PH@10 T@30 | 2:PH@10 D@30 | 3:PH@10 D@30"},
    // Rows that end exactly at the bottom leave no blank page behind.
    {"EndsExactlyAtBottom", 7, 0, [](Synthetic& r) { r.c->enabled = false; },
     "1:PH@10 T@30 D@40 D@50 D@60 D@70 D@80 D@90 D@100"},
    {"EmptyMasterPrintsOneDetail", 0, 1, nullptr, "1:PH@10 T@30 D@40 C@50 H@55 S@60"},
    {"EmptyMasterNotPrinted", 0, 1, [](Synthetic& r) { r.report.printIfEmpty = false; }, ""},
    {"EmptySubDetailPrintsHeaderAndOneRow", 1, 0, [](Synthetic& r) { r.s->printIfEmpty = true; },
     "1:PH@10 T@30 D@40 C@50 H@55 S@60"},
    {"EmptySubDetailPrintsNothing", 1, 0, nullptr, "1:PH@10 T@30 D@40 C@50"},
    {"DisabledSubDetailTakesItsHeader", 1, 2, [](Synthetic& r) { r.s->enabled = false; },
     "1:PH@10 T@30 D@40 C@50"},
    // C made the sub-detail's header: it leaves D and prints once before the S rows.
    {"GroupHeaderTurn", 2, 1, [](Synthetic& r) { r.s->setHeaderBand(r.c); },
     "1:PH@10 T@30 D@40 C@50 S@55 D@65 C@75 S@80"},
    {"NoFirstPageHeader", 1, 0, [](Synthetic& r) { r.report.firstPageHeader = false; }, "1:T@10 D@20 C@30"},
    {"DisabledPageHeader", 1, 0, [](Synthetic& r) { r.ph->enabled = false; }, "1:T@10 D@20 C@30"},
};

INSTANTIATE_TEST_SUITE_P(Engine, BandOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(EngineHandlers, AfterPrintIsToldWhetherTheBandPrinted) {
    Synthetic r(2, 0);
    QStringList calls;
    r.c->enabled = false;
    r.d->beforePrint = [&](engine::Band&, bool& print) { print = r.master.fieldValue(0).toInt() == 0; };
    r.d->afterPrint = [&](engine::Band& b, bool printed) { calls << b.name() + (printed ? "+" : "-"); };
    r.c->afterPrint = [&](engine::Band& b, bool printed) { calls << b.name() + (printed ? "+" : "-"); };
    r.run();
    EXPECT_EQ(calls.join(u' ').toStdString(), "D+ C- D- C-");
}

TEST(EngineHandlers, ReportBeforePrintRunsAtEveryGenerationAndPagesAreAnnounced) {
    Synthetic r(30, 0);
    int starts = 0;
    std::vector<int> pages;
    r.report.beforePrint = [&] { ++starts; };
    test::MetricsDevice device;
    const engine::Document first =
        engine::generate(r.report, device.device(), {[&](int page) { pages.push_back(page); }, {}});
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(first.pageCount(), 6);
    const engine::Document second = engine::generate(r.report, device.device());
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(test::bandSequence(first), test::bandSequence(second));
}

TEST(EngineHandlers, AnErrorEndsTheGenerationWithThePagesSoFar) {
    Synthetic r(30, 0);
    r.d->afterPrint = [&](engine::Band&, bool) {
        if (r.master.fieldValue(0).toInt() == 12) throw Error(QStringLiteral("读取工时失败"));
    };
    test::MetricsDevice device;
    try {
        engine::generate(r.report, device.device());
        FAIL() << "no error";
    } catch (const engine::GenerationError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("读取工时失败"));
        ASSERT_EQ(e.document().pageCount(), 3);
        EXPECT_EQ(e.document().pages.back().bands.back().name, QStringLiteral("D"));
        // A finished document: it can be sent on as it stands.
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        render::writePdf(e.document(), pdf, QStringLiteral("partial"));
        EXPECT_TRUE(pdf.data().startsWith("%PDF"));
    }
    // The next generation starts afresh.
    r.d->afterPrint = nullptr;
    EXPECT_EQ(engine::generate(r.report, device.device()).pageCount(), 6);
}

// A caller stops a generation from onPage (a cancelled preview): the error carries the pages so far.
TEST(EngineHandlers, OnPageStopsTheGeneration) {
    Synthetic r(30, 0);
    test::MetricsDevice device;
    try {
        engine::generate(r.report, device.device(), {[](int page) {
                                                         if (page == 3) throw Error(QStringLiteral("已取消"));
                                                     },
                                                     {}});
        FAIL() << "no error";
    } catch (const engine::GenerationError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("已取消"));
        ASSERT_EQ(e.document().pageCount(), 3);
        EXPECT_TRUE(e.document().pages.back().items.empty());
        EXPECT_EQ(e.document().pages[1].bands.back().name, QStringLiteral("C"));
    }
}

// A band that cannot fit on any page (below the page header, above the bottom margin) would be cut
// or printed off the paper on every page: the generation ends with an error naming it.
TEST(EngineRoom, ABandThatFitsNowhereIsAnError) {
    const struct {
        int header, detail;
    } cases[] = {{20, 81}, {20, 150}, {100, 10}, {130, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        Synthetic r(3, 0);
        r.ph->height = c.header;
        r.d->height = c.detail;
        r.t->enabled = false;
        r.c->enabled = false;
        test::MetricsDevice device;
        try {
            engine::generate(r.report, device.device());
            FAIL() << "no error";
        } catch (const engine::GenerationError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("带 D 高 %1").arg(c.detail))) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("只有 %1").arg(std::max(0, 100 - c.header)))) << e.what();
            EXPECT_EQ(e.document().pageCount(), 1);
        }
    }
}

TEST(EngineHandlers, UnboundDataSetIsNamed) {
    Synthetic r(1, 1);
    r.report.setDataSet(QStringLiteral("S"), nullptr);
    test::MetricsDevice device;
    try {
        engine::generate(r.report, device.device());
        FAIL() << "no error";
    } catch (const engine::GenerationError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("S"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("数据集"))) << e.what();
    }
}

struct FilterCase {
    const char* name;
    int masterRows;
    std::function<bool(int)> filter;
    const char* expected;
};

class MasterRowFilter : public ::testing::TestWithParam<FilterCase> {};

// Only the rows the filter accepts print, each with its own values; a filter that takes none
// leaves the one pass over no row, as an empty master does.
TEST_P(MasterRowFilter, PrintsOnlyTheAcceptedRows) {
    const FilterCase& c = GetParam();
    Synthetic r(c.masterRows, 0);
    r.c->enabled = false;
    QStringList printed;
    r.d->afterPrint = [&](engine::Band&, bool) {
        const QVariant v = r.master.fieldValue(0);
        printed << (v.isNull() ? QStringLiteral("-") : v.toString());
    };
    test::MetricsDevice device;
    const engine::Document doc = engine::generate(r.report, device.device(), {{}, c.filter});
    EXPECT_EQ(printed.join(u' ').toStdString(), c.expected);
    EXPECT_EQ(doc.pageCount(), 1);
}

const FilterCase kFilterCases[] = {
    {"Middle", 6, [](int row) { return row >= 2 && row <= 3; }, "2 3"},
    {"FirstAndLast", 6, [](int row) { return row == 0 || row == 5; }, "0 5"},
    {"All", 3, [](int) { return true; }, "0 1 2"},
    {"None", 3, [](int) { return false; }, "-"},
};

INSTANTIATE_TEST_SUITE_P(Engine, MasterRowFilter, ::testing::ValuesIn(kFilterCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace

