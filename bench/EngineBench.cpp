// SPDX-License-Identifier: Apache-2.0
// The dispatch list of a large order: generation, painting to an in-memory PDF, and a bare
// QPainter loop over the same items; peak memory and cost per page at 10 and 1,000 pages.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <sys/resource.h>

#include <chrono>
#include <memory>

#include "app/Application.h"
#include "data/MemoryDataSet.h"
#include "dispatchlist/layout/DispatchListLayout.h"
#include "engine/Fonts.h"
#include "engine/Generation.h"
#include "engine/LayoutFile.h"
#include "render/Painter.h"
#include "render/PdfWriter.h"
#include "engine/TextMeasurer.h"
#include "engine/Report.h"

using namespace ostrivan;

namespace {

// An order's rows with the texts a real one has: a few teams and trades, many names.
struct Order {
    // appendRow takes its values by position, so the order of these fields must match the row
    // lists built in the constructor. Decimal values are handed over as text, such as "6.5".
    data::MemoryDataSet workers{{{QStringLiteral("TeamNm"), data::FieldKind::Text},
                                 {QStringLiteral("WorktypeNm"), data::FieldKind::Text},
                                 {QStringLiteral("worker_nm"), data::FieldKind::Text},
                                 {QStringLiteral("manhour"), data::FieldKind::Decimal}},
                                {}};
    // Filled by position too: team, id, name, count, amount. With no rows here the handler on
    // QRBandRecordAll never turns the materials bands on.
    data::MemoryDataSet materials{{{QStringLiteral("TeamNm"), data::FieldKind::Text},
                                   {QStringLiteral("material_id"), data::FieldKind::Text},
                                   {QStringLiteral("material_nm"), data::FieldKind::Text},
                                   {QStringLiteral("material_nums"), data::FieldKind::Decimal},
                                   {QStringLiteral("amount"), data::FieldKind::Decimal}},
                                  {}};
    // The order's header row, for the list said purely in the layout format.
    data::MemoryDataSet header{{{QStringLiteral("id"), data::FieldKind::Integer},
                                {QStringLiteral("maintain_typNm"), data::FieldKind::Text},
                                {QStringLiteral("maintain_levelNm"), data::FieldKind::Text},
                                {QStringLiteral("begin_dt"), data::FieldKind::DateTime},
                                {QStringLiteral("site"), data::FieldKind::Text},
                                {QStringLiteral("plan_dt"), data::FieldKind::DateTime},
                                {QStringLiteral("apply_item"), data::FieldKind::Text},
                                {QStringLiteral("notice1"), data::FieldKind::Text},
                                {QStringLiteral("assign_dt"), data::FieldKind::DateTime},
                                {QStringLiteral("apply_oper"), data::FieldKind::Text},
                                {QStringLiteral("apply_deptNm"), data::FieldKind::Text}},
                               {}};
    // Declared after the data sets, so it is destroyed before them: it is given their plain
    // addresses. The handlers set in the constructor also capture this, so an Order must stay
    // where it was built.
    std::unique_ptr<engine::Report> report = dispatchlist::loadDispatchListLayout();
    // Counts worker rows within one generation; the report's beforePrint sets it back to zero.
    int printedWorkerRows = 0;

    // The same list from tests/engine/layouts/dispatchlist.json: no handlers, the header's values
    // embedded in its texts, the materials block a sub-detail that runs after the last row.
    static std::unique_ptr<Order> inTheFormat(int workerRows, int materialRows) {
        // The constructor fills the rows and also wires handlers to the built-in layout. Replacing
        // the report on the next line drops those handlers with it, and only the rows are kept.
        // The heap object keeps its address when the pointer is returned, so the data set
        // addresses given below stay valid.
        auto order = std::make_unique<Order>(workerRows, materialRows);
        // The path is joined at compile time but read at run time, so the source tree must still
        // be there when the benchmark runs.
        order->report = engine::readLayoutFile(QStringLiteral(OSTRIVAN_SOURCE_DIR "/tests/engine/layouts/dispatchlist.json"));
        // A single row, its values in the order of the header's fields.
        order->header.appendRow({20261218, QStringLiteral("故障维修"), QStringLiteral("紧急"),
                                 QDateTime(QDate(2026, 12, 18), QTime(8, 0)), QStringLiteral("二号厂房空压机房"),
                                 QDateTime(QDate(2026, 12, 20), QTime(0, 0)),
                                 QStringLiteral("更换一号空压机主轴轴承,校正联轴器同心度,检查润滑油路。"),
                                 QStringLiteral("更换一号空压机主轴轴承,校正联轴器同心度,检查润滑油路。"),
                                 QDateTime(QDate(2026, 12, 18), QTime(9, 15)), QStringLiteral("李工"),
                                 QStringLiteral("生产部")});
        // The workers and materials keep the names they have in the built-in layout; ADOQuery2,
        // the header row, is bound only here, because the other form sets those texts in a
        // handler.
        order->report->setDataSet(QStringLiteral("ADOQuery1"), &order->materials);
        order->report->setDataSet(QStringLiteral("ADOQuery2"), &order->header);
        order->report->setDataSet(QStringLiteral("ADOQuery3"), &order->workers);
        return order;
    }

    // `cffSite`: the site names a character only a face with PostScript outlines has (〚 〛,
    // Nimbus Roman), so the file embeds a CFF subset too.
    Order(int workerRows, int materialRows, bool cffSite = false) {
        const QStringList teams{"机修一班", "机修二班", "电工班", "管道班",
                                "仪表班",   "焊工班",   "起重班", "综合班"};
        const QStringList trades{"钳工", "电工", "焊工", "管工", "仪表工", "起重工"};
        const QString surnames =
            QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹");
        const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华建国红玉兰志");
        // The texts come from the row number alone, so each run sees the same data. The divisors
        // 3, 7 and 211 make the columns change at different paces. Row 500 takes surname 20 (500 %
        // 30), given characters 11 (71 % 30) and 2, and 6.5 hours (4 + 5 * 0.5); hours stay
        // between 4.0 and 8.0.
        for (int i = 0; i < workerRows; ++i)
            workers.appendRow({teams[i % teams.size()], trades[(i / 3) % trades.size()],
                               QString(surnames[i % surnames.size()]) + given[(i / 7) % given.size()] +
                                   given[(i / 211) % given.size()],
                               QString::number(4 + (i % 9) * 0.5, 'f', 1)});
        // The amount is put together as text with two padded decimals, so no floating point is
        // involved. Row 3 gives WZ100111, bearing 6203, a count of 4 and the amount 74.03.
        for (int i = 0; i < materialRows; ++i)
            materials.appendRow(
                {teams[i % teams.size()], QStringLiteral("WZ%1").arg(100000 + i * 37),
                 QStringLiteral("轴承 6%1-2RS").arg(200 + i), QString::number(1 + i % 12),
                 QStringLiteral("%1.%2").arg(35 + i * 13).arg(i % 100, 2, 10, QLatin1Char('0'))});
        report->setDataSet(QStringLiteral("ADOQuery3"), &workers);
        report->setDataSet(QStringLiteral("ADOQuery1"), &materials);
        // Both pointers belong to the report, and the handler below keeps copies of them, so they
        // last exactly as long as the handler that uses them.
        engine::Band* child = report->band(QStringLiteral("ChildBand2"));
        engine::Band* rows = report->band(QStringLiteral("QRSubDetail1"));
        rows->setLinkBand(child);
        rows->setHeaderBand(child);
        // The same report is generated once per iteration. Without this reset the second run would
        // start with the count already at the number of workers, and the materials bands would be
        // enabled after its first row.
        report->beforePrint = [this] { printedWorkerRows = 0; };
        report->band(QStringLiteral("QRBand1"))->beforePrint = [this, cffSite](engine::Band&, bool&) {
            auto set = [this](const char* name, const QString& text) {
                report->control(QLatin1String(name))->setText(text);
            };
            set("QRLabelPrintTime", QStringLiteral("打印:2026-12-18 10:30"));
            set("QRLabelId", QStringLiteral("20261218"));
            set("QRLabelMaintain_typ", QStringLiteral("故障维修"));
            set("QRLabelMaintain_level", QStringLiteral("紧急"));
            set("QRLabelBegin_dt", QStringLiteral("2026-12-18"));
            set("QRLabelPlan_dt", QStringLiteral("2026-12-20"));
            set("QRLabelSite", cffSite ? QStringLiteral("二号厂房〚空压机房〛") : QStringLiteral("二号厂房空压机房"));
            set("QRLabelApply_oper", QStringLiteral("李工"));
            set("QRLabelApply_dept", QStringLiteral("生产部"));
            set("QRLabelCharge", QString());
            set("QRLabelAssign_dt", QStringLiteral("2026-12-18 09:15"));
            // The handler runs again in every generation, so the old lines are cleared first;
            // otherwise the text would grow by a line each time and the runs would no longer do
            // equal work.
            for (const char* rich : {"QRRichTextApply_item", "QRRichTextNotice1"}) {
                engine::Control* c = report->control(QLatin1String(rich));
                c->clearLines();
                c->addLine(QStringLiteral("更换一号空压机主轴轴承,校正联轴器同心度,检查润滑油路。"));
            }
        };
        report->band(QStringLiteral("QRBandRecordAll"))->afterPrint = [this, child, rows](engine::Band&,
                                                                                          bool) {
            ++printedWorkerRows;
            // With 12,000 workers and 50 materials this is false up to row 11,999 and true at row
            // 12,000. With no materials it stays false. Both bands are assigned after each row, so
            // in a list of several workers the first row also switches off what the previous run
            // left on.
            const bool on = printedWorkerRows >= workers.rowCount() && materials.rowCount() > 0;
            child->enabled = on;
            rows->enabled = on;
        };
    }
};

// The same items with QPainter and nothing else: no clipping, no dispatch on overflow.
void bareLoop(const engine::Document& doc, QIODevice& out) {
    QPdfWriter writer(&out);
    // Set before the painter begins, because beginning opens the first page with the layout in
    // force.
    writer.setPageLayout(render::pageLayout(doc));
    QPainter painter(&writer);
    // The painter's origin is the corner of the area inside the margins, while item positions
    // count from the corner of the paper. The shift stays in force across newPage.
    painter.translate(-writer.pageLayout().paintRectPixels(writer.resolution()).topLeft());
    // Items are measured in tenths of a millimetre, 254 to the inch. At 1200 dpi s is about 4.72,
    // so a width of 2100 becomes about 9921 dots.
    const double s = writer.resolution() / 254.0;
    // No font has this index, so the first text always sets one. The painter keeps its font from
    // page to page, so the index is not reset for each page.
    int font = -1;
    for (int p = 0; p < doc.pageCount(); ++p) {
        // Beginning the painter has already opened page one; a call for page 0 would leave a blank
        // sheet in front.
        if (p > 0) writer.newPage();
        for (const engine::Item& item : doc.pages[size_t(p)].items) {
            const QRectF box(item.x * s, item.y * s, item.w * s, item.h * s);
            if (item.kind == engine::ItemKind::Fill) {
                painter.fillRect(box, item.black ? Qt::black : Qt::white);
            } else if (item.kind == engine::ItemKind::Rule) {
                // The rule runs through the middle of its box with the painter's current pen, so
                // the box height places the line but does not set its thickness.
                painter.drawLine(QPointF(box.left(), box.center().y()),
                                 QPointF(box.right(), box.center().y()));
            } else {
                // The assignment inside the subscript records the new index while fetching the
                // font, so setFont runs only when the font changes. Line positions are relative to
                // the box, and y is the baseline, as drawText expects for a point.
                if (item.text->font != font) painter.setFont(doc.fonts[font = item.text->font]);
                for (const engine::TextLine& line : item.text->lines)
                    painter.drawText(QPointF(box.left() + line.x * s, box.top() + line.baseline * s),
                                     line.text);
            }
        }
    }
}

// Linux reports ru_maxrss in kilobytes. It is the high-water mark of the whole process and never
// falls, so a case also carries the peak of the cases run before it; the 10-page case is
// registered first and is not raised by the larger ones.
double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Fonts in Qt need the application object, so the order matters. The benchmarks call this on each
// entry, and the library enters them anew for each set of arguments.
void prepare() {
    ensureApplication();
    engine::ensureFonts();
}

// One run of the whole chain on the 12,000-worker order, with every figure the goals name.
void BM_DispatchList(benchmark::State& state) {
    prepare();
    // Built before the loop, so filling the rows and loading the layout are not timed.
    Order order(int(state.range(0)), int(state.range(1)), state.range(2) != 0);
    using clock = std::chrono::steady_clock;
    double gen = 0, paint = 0, bare = 0, pages = 0, bytes = 0;
    for (auto _ : state) {
        // The clock readings split one iteration into generation, PDF and bare loop, both writers
        // painting the same document. The document and the buffers are released after t3, so that
        // cost is in the benchmark's own time but in none of the three figures.
        auto t0 = clock::now();
        const engine::Document doc = engine::generate(*order.report, engine::measuringDevice());
        auto t1 = clock::now();
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        render::writePdf(doc, pdf, QStringLiteral("维修派工单"));
        auto t2 = clock::now();
        QBuffer plain;
        plain.open(QIODevice::WriteOnly);
        bareLoop(doc, plain);
        auto t3 = clock::now();
        gen += std::chrono::duration<double, std::milli>(t1 - t0).count();
        paint += std::chrono::duration<double, std::milli>(t2 - t1).count();
        bare += std::chrono::duration<double, std::milli>(t3 - t2).count();
        // Assigned rather than summed: the iterations repeat the same document, so the last value
        // stands for all.
        pages = doc.pageCount();
        bytes = double(pdf.size());
    }
    const double n = double(state.iterations());
    state.counters["pages"] = pages;
    state.counters["generate_ms"] = gen / n;
    state.counters["paint_ms"] = paint / n;
    state.counters["bare_ms"] = bare / n;
    // Both ratios divide sums over the same iterations, so n cancels out.
    state.counters["gen_per_paint"] = gen / paint;
    state.counters["paint_per_bare"] = paint / bare;
    // Milliseconds per run, divided by pages, then turned into microseconds. For example, a sum of
    // 1500 ms over 3 runs of 1,000 pages is 500 ms a run and 500 us a page.
    state.counters["us_per_page"] = (gen + paint) / n / pages * 1000;
    state.counters["pdf_MB"] = bytes / 1048576;
    state.counters["peak_MB"] = peakMegabytes();
}
// 118 workers: 10 pages; 11,998 workers: 1,000 pages; 12,000 workers and 50 materials: 1,005 pages,
// also with a CFF face in the header.
BENCHMARK(BM_DispatchList)
    ->Args({118, 0, 0})
    ->Args({11998, 0, 0})
    ->Args({12000, 50, 0})
    ->Args({12000, 50, 1})
    ->ArgNames({"workers", "materials", "cff"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_Generate(benchmark::State& state) {
    prepare();
    // Both branches yield a heap Order, which the handlers' captured address requires.
    const std::unique_ptr<Order> order = state.range(2) ? Order::inTheFormat(int(state.range(0)), int(state.range(1)))
                                                        : std::make_unique<Order>(int(state.range(0)), int(state.range(1)));
    int pages = 0;
    // The document is a temporary, so releasing it is timed together with generating it.
    for (auto _ : state) pages = engine::generate(*order->report, engine::measuringDevice()).pageCount();
    state.counters["pages"] = pages;
    // The flags multiply the pages by the iterations, divide by the elapsed time and invert the
    // result, giving seconds per page, which the console prints with a prefix such as u. 1,000
    // pages in 0.25 s an iteration give 0.00025, shown as 250u. The counter of the same name in
    // BM_DispatchList holds plain microseconds instead.
    state.counters["us_per_page"] = benchmark::Counter(
        pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// format 1: the same list said purely in the layout format (a template's way), without handlers.
BENCHMARK(BM_Generate)
    ->Args({118, 0, 0})
    ->Args({12000, 50, 0})
    ->Args({118, 0, 1})
    ->Args({12000, 50, 1})
    ->ArgNames({"workers", "materials", "format"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The generated main knows nothing of Qt, which is why each benchmark calls prepare itself.
BENCHMARK_MAIN();
