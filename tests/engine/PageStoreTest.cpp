// SPDX-License-Identifier: Apache-2.0
// Pages kept compactly: what comes back from the store is the page that went in (items, bands,
// text runs, pictures, sources), a run every page shows stays one run, a page count is mended in
// pages already packed away, and a report printed from the store is the whole document's file.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <memory>

#include "EngineTestSupport.h"
#include "app/Error.h"
#include "data/MemoryDataSet.h"
#include "engine/Generation.h"
#include "engine/LayoutFile.h"
#include "engine/PageStore.h"
#include "engine/Report.h"
#include "engine/TextMeasurer.h"
#include "render/PdfWriter.h"

namespace ostrivan::engine {
namespace {

// Everything a painter or the PDF writer reads of a page, as text, runs by content.
QString describe(const Page& page) {
    QString out;
    for (const PlacedBand& b : page.bands) out += QStringLiteral("band %1@%2+%3\n").arg(b.name).arg(b.y).arg(b.height);
    for (const Item& item : page.items) {
        out += QStringLiteral("%1 %2 %3,%4 %5x%6 p%7 %8")
                   .arg(int(item.kind))
                   .arg(item.black)
                   .arg(double(item.x))
                   .arg(double(item.y))
                   .arg(double(item.w))
                   .arg(double(item.h))
                   .arg(item.picture)
                   .arg(item.source);
        if (item.text) {
            const TextRun& r = *item.text;
            out += QStringLiteral(" font %1 colour %2 width %3 over %4:").arg(r.font).arg(r.color).arg(double(r.width)).arg(r.overflows);
            for (const TextLine& l : r.lines)
                out += QStringLiteral(" [%1 %2 %3 %4]").arg(l.text).arg(double(l.x)).arg(double(l.baseline)).arg(double(l.width));
        }
        out += u'\n';
    }
    for (const Symbol& symbol : page.symbols) {
        out += QStringLiteral("code %1x%2 pattern %3 at %4:")
                   .arg(symbol.width)
                   .arg(symbol.height)
                   .arg(symbol.pattern)
                   .arg(symbol.at);
        for (const SymbolBar& bar : page.barsOf(symbol))
            out += QStringLiteral(" %1,%2 %3x%4").arg(bar.x).arg(bar.y).arg(bar.w).arg(bar.h);
        out += u'\n';
    }
    return out;
}

Page samplePage(int n, const std::shared_ptr<const TextRun>& header) {
    Page page;
    page.bands = {{QStringLiteral("H"), 50, 100}, {QStringLiteral("D"), 150 + n, -3}};
    auto own = std::make_shared<TextRun>();
    own->font = 2;
    own->color = 0xff123456;
    own->overflows = n % 2 == 1;
    own->width = 12.5f + float(n);
    own->lines = {{QStringLiteral("王%1 第一行").arg(n), 0.25f, 30.5f, 99.75f}, {QString(), -1.5f, 60, 0}};
    page.items.push_back({ItemKind::Fill, false, 1.5f, 2.5f, 300, 40, -1, {}, QStringLiteral("H")});
    page.items.push_back({ItemKind::Text, false, 10, 20, 800, 60, -1, header, QStringLiteral("T")});
    page.items.push_back({ItemKind::Text, false, 10, 120, 800, 60, -1, own, QStringLiteral("F")});
    page.items.push_back({ItemKind::Text, false, 10, 220, 800, 60, -1, own, QStringLiteral("F")});
    page.items.push_back({ItemKind::Rule, true, 0, 300, 2000, 3.53f, -1, {}, QStringLiteral("Line")});
    page.items.push_back({ItemKind::Picture, false, 5, 5, 50, 50, n % 3, {}, QStringLiteral("Logo")});
    // Two codes, the page's own: a QR code (with its version's shared modules) and a 1-D code.
    page.symbolBars = {{1, 2, 3, 4}, {uint16_t(n), 9, 1, 1}, {0, 0, 1, 60}, {300, 0, 2, 60}};
    page.symbols = {{29, 29, 0, 2, 1, 4}, {302 + n, 60, 2, 2, 0, 0}};
    page.items.push_back({ItemKind::Symbol, false, 700, 5, 80, 80, 1, {}, QStringLiteral("Code")});
    page.items.push_back({ItemKind::Symbol, false, 800, 5, 80, 80, 0, {}, QStringLiteral("Code")});
    page.items.push_back({ItemKind::Fill, false, 0, 400, 2000, 50, n % 2, {}, QStringLiteral("Shaded")});
    return page;
}

// A budget of nothing packs every page but the newest; a large one keeps them as they are. Both
// give back the pages as they went in, however often and in whatever order they are read.
TEST(PageStore, PagesComeBackAsTheyWentIn) {
    for (const size_t budget : {size_t(0), size_t(1) << 30}) {
        SCOPED_TRACE(budget);
        auto header = std::make_shared<TextRun>();
        header->lines = {{QStringLiteral("维修派工单"), 0, 40, 200}};
        PageStore store(budget);
        std::vector<QString> expected;
        for (int n = 0; n < 40; ++n) {
            Page page = samplePage(n, header);
            expected.push_back(describe(page));
            store.add(std::move(page));
            EXPECT_TRUE(page.items.empty());
        }
        ASSERT_EQ(store.pageCount(), 40);
        if (budget == 0) EXPECT_GT(store.fileBytes(), 0u);
        else EXPECT_EQ(store.fileBytes(), 0u);
        for (int n : {39, 0, 17, 0, 38, 5, 5, 21}) EXPECT_EQ(describe(*store.page(n)), expected[size_t(n)]) << n;
        // The header every page shows is the one run, packed or not; a page's own run is one run
        // on its page.
        const auto first = store.page(1), other = store.page(30);
        EXPECT_EQ(first->items[1].text.get(), header.get());
        EXPECT_EQ(other->items[1].text.get(), header.get());
        EXPECT_EQ(other->items[2].text.get(), other->items[3].text.get());
    }
}

TEST(PageStore, ItemsOfPackedAndHeldPagesAreReplaced) {
    PageStore store(0);
    auto header = std::make_shared<TextRun>();
    for (int n = 0; n < 5; ++n) store.add(samplePage(n, header));
    auto count = std::make_shared<TextRun>();
    count->lines = {{QStringLiteral("共 5 页"), 3, 30, 70}};
    for (int n : {0, 3, 4}) {
        const QString before = describe(*store.page(n));
        store.replaceItems(n, 1, 1, {{ItemKind::Text, false, 7, 8, 90, 60, -1, count, QStringLiteral("N")},
                                     {ItemKind::Fill, true, 7, 8, 90, 1, -1, {}, QStringLiteral("N")}});
        const Page& after = *store.page(n);
        ASSERT_EQ(after.items.size(), 10u);
        EXPECT_EQ(after.items[1].text->lines[0].text, QStringLiteral("共 5 页"));
        EXPECT_EQ(after.items[2].source, QStringLiteral("N"));
        EXPECT_EQ(after.items[3].text->lines[0].text, QStringLiteral("王%1 第一行").arg(n));
        EXPECT_NE(describe(after), before);
    }
    EXPECT_EQ(store.page(1)->items[1].text.get(), header.get());
    EXPECT_THROW(store.replaceItems(2, 8, 3, {}), Error);
}

// A worker list with the page number and count in its page header, the count right-aligned so
// its width moves the text: laid out into a store that packs every page, then written from it.
TEST(PageStore, AReportWithItsPageCountPrintedFromTheStoreIsTheWholeDocumentsFile) {
    const test::MetricsDevice metrics;
    data::MemoryDataSet workers{{{QStringLiteral("name"), data::FieldKind::Text}}, {}};
    for (int i = 0; i < 420; ++i) workers.appendRow({QStringLiteral("李%1").arg(100000 + i * 7)});
    const QByteArray layout = R"({"format": "ostrivan-report-layout", "version": 1,
        "report": {"name": "W", "dataSet": "M", "paper": {"width": 2100, "length": 1600},
                   "margins": {"top": 50, "bottom": 50, "left": 100, "right": 100}},
        "bands": [
          {"name": "H", "kind": "pageHeader", "height": 100, "controls": [
            {"name": "T", "kind": "TQRLabel", "x": 0, "y": 0, "w": 800, "h": 60, "caption": "派工清单"},
            {"name": "N", "kind": "TQRText", "x": 1000, "y": 0, "w": 800, "h": 60, "alignment": "right",
             "text": "第 {@PageNumber} 页 共 {@PageCount} 页"}]},
          {"name": "D", "kind": "detail", "height": 40, "controls": [
            {"name": "F", "kind": "TQRDBText", "field": "name", "x": 0, "y": 0, "w": 1200, "h": 40}]},
          {"name": "P", "kind": "pageFooter", "height": 60, "controls": [
            {"name": "C", "kind": "TQRText", "x": 600, "y": 0, "w": 800, "h": 60, "alignment": "center",
             "autoSize": true, "frame": "all", "text": "{@PageNumber}/{@PageCount}"}]}]})";
    auto report = readLayout(layout, QStringLiteral("worker-list"));
    report->setDataSet(QStringLiteral("M"), &workers);
    const Document whole = generate(*report, measuringDevice());
    ASSERT_GE(whole.pageCount(), 12);

    StoredDocument stored{{}, PageStore(0)};
    int handedOut = 0;
    GenerateOptions options;
    // Pages leave the generation as they end, the count still a stand-in.
    options.onPagesDone = [&handedOut](Document&, int finished) { handedOut = std::max(handedOut, finished); };
    int firstHandOut = -1;
    options.onPage = [&](int page) {
        if (page == 3) firstHandOut = handedOut;
    };
    generateInto(stored, *report, measuringDevice(), options);
    EXPECT_EQ(firstHandOut, 2);
    ASSERT_EQ(stored.pageCount(), whole.pageCount());
    EXPECT_TRUE(stored.frame.pages.empty());
    EXPECT_GT(stored.store.fileBytes(), 0u);
    for (int p = 0; p < whole.pageCount(); ++p)
        EXPECT_EQ(describe(*stored.store.page(p)), describe(whole.pages[size_t(p)])) << p;

    auto withoutDate = [](QByteArray pdf) {
        static const QRegularExpression date(QStringLiteral("/CreationDate \\(D:\\d{14}Z\\)"));
        const QRegularExpressionMatch m = date.match(QString::fromLatin1(pdf));
        EXPECT_TRUE(m.hasMatch());
        if (m.hasMatch()) pdf.remove(m.capturedStart(), m.capturedLength());
        return pdf;
    };
    QByteArray fromStore;
    ASSERT_TRUE(render::writePdfPages(
        stored.frame, stored.pageCount(), [&stored](int i) { return stored.store.page(i); },
        QStringLiteral("派工清单"), [&fromStore](const char* data, qsizetype n) { fromStore.append(data, n); }));
    EXPECT_EQ(withoutDate(fromStore), withoutDate(render::pdfOf(whole, QStringLiteral("派工清单"))));
}

}  // namespace
}  // namespace ostrivan::engine
