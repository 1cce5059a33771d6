// SPDX-License-Identifier: Apache-2.0
// The layouts a report designer adds, each against the same rows printed as a plain list: the
// month report over 20,000 orders with its site column growing (every tenth site long enough for
// three or four lines, rows split across pages where they fall on a page's end), and the
// department x month matrix of their man-hours and amounts.
// Counters: plain_ms, grown_ms / matrix_ms (thread CPU time of one generation each), their ratio, pages.
#include <benchmark/benchmark.h>

#include <QString>

#include <ctime>
#include <memory>

#include "app/Application.h"
#include "data/MemoryDataSet.h"
#include "engine/Fonts.h"
#include "engine/Generation.h"
#include "engine/LayoutFile.h"
#include "engine/Report.h"
#include "engine/TextMeasurer.h"

using namespace ostrivan;

namespace {

// The department formula in orders() multiplies a row number by 12 before it divides by this, so
// the largest product is 19,999 * 12 = 239,988, well inside an int.
constexpr int kRows = 20000;

// Orders sorted by department: 12 departments, sites as real lists repeat them, every tenth the
// long one of the demo's order 1006.
data::MemoryDataSet& orders() {
    // One set for the whole process: the reports of both benchmarks are given its address through
    // setDataSet, so it has to outlive them, and being static it does. The fields' order here is
    // the order in which appendRow gets its values below.
    static data::MemoryDataSet rows{{{QStringLiteral("dept"), data::FieldKind::Text},
                                     {QStringLiteral("id"), data::FieldKind::Integer},
                                     {QStringLiteral("site"), data::FieldKind::Text},
                                     {QStringLiteral("workers"), data::FieldKind::Integer},
                                     {QStringLiteral("manhours"), data::FieldKind::Decimal},
                                     {QStringLiteral("amount"), data::FieldKind::Decimal},
                                     {QStringLiteral("month"), data::FieldKind::Integer}},
                                    {}};
    // Only the first call fills the set; a later one finds 20,000 rows and skips the loop. Without
    // the test the second benchmark would append the orders again and time twice the work.
    if (rows.rowCount() == 0) {
        static const char* const sites[] = {
            "二号厂房 CK6140 数控车床", "动力站 1# 锅炉房", "总装车间东侧货梯", "质检楼三层 配电室", "仓库 B 区叉车充电间",
            "喷涂线 2 号烘道", "机修间", "空压站", "污水处理站 1 号提升泵",
            "仓储物流部原料库 A 区至 C 区之间的地下消防给水管网、室外消火栓井及相连的阀门井、排水沟和穿越厂区主干道的套管段"};
        for (int i = 0; i < kRows; ++i) {
            // Integer division keeps the rows sorted: row 1,666 gives 19,992 / 20,000 = 0, row
            // 1,667 gives 20,004 / 20,000 = 1, and the last row gives 11. The group header breaks
            // on dept, so unsorted rows would make far more than twelve groups.
            const int dept = i * 12 / kRows;
            // Values follow from the row number, so each run times the same data. Row 15 has 2 + 6
            // = 8 hours and 105 % 100 = 5 hundredths, padded to "8.05"; without the padding it
            // would read 8.5. Every fourth amount is null. As 7 and 12 share no factor, twelve
            // rows in a row cover the twelve months: 1, 8, 3, 10 and so on.
            rows.appendRow({QStringLiteral("部门%1").arg(dept, 2, 10, QLatin1Char('0')), 100000 + i,
                            QString::fromUtf8(sites[i % 10]), i % 5,
                            QStringLiteral("%1.%2").arg(2 + i % 9).arg((i * 7) % 100, 2, 10, QLatin1Char('0')),
                            i % 4 == 0 ? QVariant() : QVariant(QStringLiteral("%1.50").arg(80 + (i * 37) % 1500)),
                            1 + (i * 7) % 12});
        }
    }
    return rows;
}

// The month report's bands; `grows`: the site column grows and the column rules stretch with it.
QByteArray monthLayout(bool grows) {
    // Both fragments begin with a comma because they are spliced in after the last key of a
    // control; when they are empty the JSON stays valid.
    const QString growth = grows ? QStringLiteral(R"(, "canGrow": true)") : QString();
    const QString stretch = grows ? QStringLiteral(R"(, "stretch": true)") : QString();
    // Only %1 and %2 are placeholders, and one arg call fills both, so a further percent sign with
    // a digit in this text would be taken for another. Positions fit the page: 2100 less two
    // margins of 120 leaves 1860, the title's width and the right edge of Amount (1630 + 230).
    // Site ends at 780 + 560 = 1340, where its rule starts.
    return QStringLiteral(R"({"format": "ostrivan-report-layout", "version": 2,
 "report": {"name": "Orders", "dataSet": "Orders", "paper": {"width": 2100, "length": 2970},
            "margins": {"top": 100, "bottom": 100, "left": 120, "right": 120},
            "totals": [{"name": "DeptHours", "function": "sum", "value": "manhours", "over": "DeptHead"},
                       {"name": "PageHours", "function": "sum", "value": "manhours", "over": "page"}]},
 "bands": [
  {"name": "Head", "kind": "pageHeader", "height": 120, "controls": [
    {"name": "Title", "kind": "TQRLabel", "caption": "维修工单月报", "x": 0, "y": 20, "w": 1860, "h": 70, "alignment": "center"}]},
  {"name": "DeptHead", "kind": "groupHeader", "groupBy": "dept", "height": 60, "repeatOnNewPage": true, "controls": [
    {"name": "Dept", "kind": "TQRText", "text": "部门:{dept}", "x": 0, "y": 10, "w": 1200, "h": 45}]},
  {"name": "Row", "kind": "detail", "height": 55, "controls": [
    {"name": "No", "kind": "TQRText", "text": "{=@GroupRowNumber}", "x": 0, "y": 5, "w": 90, "h": 45},
    {"name": "Id", "kind": "TQRDBText", "field": "id", "x": 100, "y": 5, "w": 150, "h": 45},
    {"name": "Site", "kind": "TQRDBText", "field": "site", "x": 780, "y": 5, "w": 560, "h": 45%1},
    {"name": "SiteRule", "kind": "TQRShape", "shape": "qrsVertLine", "x": 1340, "y": 0, "w": 10, "h": 55%2},
    {"name": "Workers", "kind": "TQRDBText", "field": "workers", "x": 1350, "y": 5, "w": 100, "h": 45, "alignment": "right"},
    {"name": "Hours", "kind": "TQRText", "text": "{=format(ifNull(manhours, 0), '0.00')}", "x": 1460, "y": 5, "w": 160, "h": 45, "alignment": "right"},
    {"name": "Amount", "kind": "TQRText", "text": "{=format(amount, '#,##0.00')}", "x": 1630, "y": 5, "w": 230, "h": 45, "alignment": "right"}]},
  {"name": "DeptFoot", "kind": "groupFooter", "group": "DeptHead", "height": 60, "controls": [
    {"name": "Sub", "kind": "TQRText", "text": "小计 {=format(#DeptHours, '0.00')}", "x": 0, "y": 10, "w": 1860, "h": 45, "alignment": "right"}]},
  {"name": "Foot", "kind": "pageFooter", "height": 50, "controls": [
    {"name": "Page", "kind": "TQRText", "text": "本页 {=format(#PageHours, '0.00')} 工时 第 {@PageNumber} 页", "x": 0, "y": 5, "w": 1860, "h": 40, "alignment": "center"}]}]})")
        .arg(growth, stretch)
        .toUtf8();
}

double cpuMs() {
    // The clock counts the calling thread alone, so work that a generation handed to another
    // thread would not show in the counters.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The plain list and the layout, generated in turn in every iteration so the machine's load
// falls on both alike.
void comparePair(benchmark::State& state, engine::Report& plain, engine::Report& layout, const char* name) {
    // One untimed generation of each report, so that what is set up on first use stays out of the
    // sums.
    engine::generate(plain, engine::measuringDevice());
    engine::generate(layout, engine::measuringDevice());
    double plainMs = 0, layoutMs = 0;
    int pages = 0, plainPages = 0, n = 0;
    for (auto _ : state) {
        const bool layoutFirst = n++ % 2 != 0;
        for (int k = 0; k < 2; ++k) {
            // The order flips with each iteration. In the first, layoutFirst is false, so k = 0
            // gives the plain list and k = 1 the layout; in the second, k = 0 gives the layout.
            const bool isLayout = (k == 0) == layoutFirst;
            const double start = cpuMs();
            const int count = engine::generate(isLayout ? layout : plain, engine::measuringDevice()).pageCount();
            (isLayout ? layoutMs : plainMs) += cpuMs() - start;
            (isLayout ? pages : plainPages) = count;
        }
    }
    // The page counts are those of the last iteration, while the times are sums divided by n,
    // which the loop has counted. The ratio is taken between the sums, so it equals the ratio of
    // the means.
    state.counters["plain_pages"] = plainPages;
    state.counters["pages"] = pages;
    state.counters["plain_ms"] = plainMs / n;
    state.counters[name] = layoutMs / n;
    state.counters["ratio"] = layoutMs / plainMs;
}

void BM_GrowingMonthReport(benchmark::State& state) {
    // The application object comes first, since Qt's GUI classes need one before fonts are used.
    ensureApplication();
    engine::ensureFonts();
    std::unique_ptr<engine::Report> plain = engine::readLayout(monthLayout(false), QStringLiteral("plain.layout"));
    std::unique_ptr<engine::Report> grown = engine::readLayout(monthLayout(true), QStringLiteral("grown.layout"));
    // The name must match the "dataSet" entry of the layout. Both reports read the same rows, so
    // the growth settings are their only difference.
    plain->setDataSet(QStringLiteral("Orders"), &orders());
    grown->setDataSet(QStringLiteral("Orders"), &orders());
    comparePair(state, *plain, *grown, "grown_ms");
}
// An even count lets each report go first equally often, five times out of ten.
BENCHMARK(BM_GrowingMonthReport)->Unit(benchmark::kMillisecond)->Iterations(10);

// The department x month matrix of man-hours and amounts over the same orders.
QByteArray matrixLayout() {
    // Each department holds at least 1,666 rows and so has every month: 12 x 12 cells with two
    // sums each, 288 figures before any totals. The month columns alone take 12 * 240 = 2880, more
    // than the 2730 between the margins.
    return QByteArray(R"({"format": "ostrivan-report-layout", "version": 2,
 "report": {"name": "Matrix", "dataSet": "Orders", "paper": {"width": 2970, "length": 2100},
            "margins": {"top": 100, "bottom": 100, "left": 120, "right": 120}},
 "bands": [
  {"name": "Head", "kind": "pageHeader", "height": 120, "controls": [
    {"name": "Title", "kind": "TQRLabel", "caption": "部门月度工时与材料", "x": 0, "y": 20, "w": 2730, "h": 70, "alignment": "center"}]},
  {"name": "Matrix", "kind": "crosstab", "height": 45, "font": {"size": 9},
   "rows": {"field": "dept", "title": "部门", "width": 250, "titleWidth": 130},
   "columns": {"field": "month", "mask": "00", "width": 240},
   "cells": [{"function": "sum", "field": "manhours", "mask": "0.00", "title": "工时"},
             {"function": "sum", "field": "amount", "mask": "#,##0.00", "title": "材料金额"}]}]})");
}

// The plain side is the same layout as in BM_GrowingMonthReport, so plain_ms can be compared
// between the two benchmarks.
void BM_Matrix(benchmark::State& state) {
    ensureApplication();
    engine::ensureFonts();
    std::unique_ptr<engine::Report> plain = engine::readLayout(monthLayout(false), QStringLiteral("plain.layout"));
    std::unique_ptr<engine::Report> matrix = engine::readLayout(matrixLayout(), QStringLiteral("matrix.layout"));
    plain->setDataSet(QStringLiteral("Orders"), &orders());
    matrix->setDataSet(QStringLiteral("Orders"), &orders());
    comparePair(state, *plain, *matrix, "matrix_ms");
}
BENCHMARK(BM_Matrix)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
