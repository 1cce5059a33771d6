// SPDX-License-Identifier: Apache-2.0
// A grouped list of 20,000 orders, with and without what version 2 adds: expressions in texts,
// per-group, per-page and report totals, row numbers, print conditions and conditional styles on
// controls. The same bands, boxes and fields in both; the plain one shows fields and labels only
// (its row numbers a column of the data, the texts the expressions make).
// Counters: plain_ms, expressions_ms (thread CPU time of one generation each) and their ratio.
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

constexpr int kRows = 20000;

// Orders sorted by department: 12 departments, a handful of sites and hours as real lists repeat.
data::MemoryDataSet& orders() {
    static data::MemoryDataSet rows{{{QStringLiteral("dept"), data::FieldKind::Text},
                                     {QStringLiteral("id"), data::FieldKind::Integer},
                                     {QStringLiteral("seq"), data::FieldKind::Integer},
                                     {QStringLiteral("site"), data::FieldKind::Text},
                                     {QStringLiteral("workers"), data::FieldKind::Integer},
                                     {QStringLiteral("manhours"), data::FieldKind::Decimal},
                                     {QStringLiteral("amount"), data::FieldKind::Decimal}},
                                    {}};
    if (rows.rowCount() == 0) {
        static const char* const sites[] = {"二号厂房 CK6140 数控车床", "动力站 1# 锅炉房", "总装车间东侧货梯",
                                            "质检楼三层 配电室", "仓库 B 区叉车充电间", "喷涂线 2 号烘道"};
        for (int i = 0; i < kRows; ++i) {
            // seq: the row's number in its department, as the plain list shows it from the data.
            const int dept = i * 12 / kRows, first = (dept * kRows + 11) / 12;
            rows.appendRow({QStringLiteral("部门%1").arg(dept, 2, 10, QLatin1Char('0')), 100000 + i, i - first + 1,
                            QString::fromUtf8(sites[i % 6]), i % 5,
                            QStringLiteral("%1.%2").arg(2 + i % 9).arg((i * 7) % 100, 2, 10, QLatin1Char('0')),
                            i % 4 == 0 ? QVariant() : QVariant(QStringLiteral("%1.50").arg(80 + (i * 37) % 1500))});
        }
    }
    return rows;
}

// The layout; `rich` puts in the expressions, totals and styles.
QByteArray layout(bool rich) {
    auto pick = [rich](const char* plain, const char* withExpressions) {
        return QString::fromUtf8(rich ? withExpressions : plain);
    };
    const QString json = QStringLiteral(R"({"format": "ostrivan-report-layout", "version": 2,
 "report": {"name": "Orders", "dataSet": "Orders", "paper": {"width": 2100, "length": 2970},
            "margins": {"top": 100, "bottom": 100, "left": 120, "right": 120}%1},
 "bands": [
  {"name": "Head", "kind": "pageHeader", "height": 120, "controls": [
    {"name": "Title", "kind": "TQRLabel", "caption": "维修工单月报", "x": 0, "y": 20, "w": 1860, "h": 70, "alignment": "center"}]},
  {"name": "DeptHead", "kind": "groupHeader", "groupBy": "dept", "height": 60, "repeatOnNewPage": true, "controls": [
    {"name": "Dept", "kind": "TQRText", "text": "%2", "x": 0, "y": 10, "w": 1200, "h": 45}]},
  {"name": "Row", "kind": "detail", "height": 50, "controls": [
    {"name": "No", "kind": "TQRText", "text": "%3", "x": 0, "y": 5, "w": 90, "h": 40},
    {"name": "Id", "kind": "TQRDBText", "field": "id", "x": 100, "y": 5, "w": 150, "h": 40},
    {"name": "Site", "kind": "TQRDBText", "field": "site", "x": 260, "y": 5, "w": 800, "h": 40},
    {"name": "Workers", "kind": "TQRDBText", "field": "workers", "x": 1100, "y": 5, "w": 100, "h": 40, "alignment": "right"%4},
    {"name": "Hours", "kind": "TQRText", "text": "%5", "x": 1300, "y": 5, "w": 200, "h": 40, "alignment": "right"},
    {"name": "Amount", "kind": "TQRText", "text": "%6", "x": 1560, "y": 5, "w": 300, "h": 40, "alignment": "right"%7}]},
  {"name": "DeptFoot", "kind": "groupFooter", "group": "DeptHead", "height": 60, "controls": [
    {"name": "Sub", "kind": "TQRText", "text": "%8", "x": 0, "y": 10, "w": 1860, "h": 45, "alignment": "right"}]},
  {"name": "Total", "kind": "summary", "height": 60, "controls": [
    {"name": "All", "kind": "TQRText", "text": "%9", "x": 0, "y": 10, "w": 1860, "h": 45, "alignment": "right"}]},
  {"name": "Foot", "kind": "pageFooter", "height": 50, "controls": [
    {"name": "Page", "kind": "TQRText", "text": "%10第 {@PageNumber} 页 共 {@PageCount} 页", "x": 0, "y": 5, "w": 1860, "h": 40, "alignment": "center"}]}]})")
                             .arg(pick("", R"j(, "totals": [
        {"name": "DeptHours", "function": "sum", "value": "manhours", "over": "DeptHead"},
        {"name": "DeptAmount", "function": "sum", "value": "amount", "over": "DeptHead"},
        {"name": "DeptOrders", "function": "count", "over": "DeptHead"},
        {"name": "PageHours", "function": "sum", "value": "manhours", "over": "page"},
        {"name": "AllHours", "function": "sum", "value": "manhours"},
        {"name": "AllAmount", "function": "sum", "value": "amount"},
        {"name": "Unassigned", "function": "count", "when": "workers = 0"}])j"),
                                  pick("部门:{dept}", "部门:{=ifNull(dept, '(未登记)')}"),
                                  pick("{seq}", "{=@GroupRowNumber}"),
                                  pick("", R"j(, "styles": [{"if": "workers = 0", "bold": true, "color": "#c00000"}])j"),
                                  pick("{manhours:0.00}", "{=format(ifNull(manhours, 0), '0.00')}"),
                                  pick("{amount:#,##0.00}", "{=format(amount, '#,##0.00')}"),
                                  pick("", R"j(, "printIf": "not isNull(amount)", "styles": [{"if": "amount >= 1000", "bold": true}])j"))
                             .arg(pick("小计", "小计 {=#DeptOrders} 单 {=format(#DeptHours, '0.00')} 工时 {=format(#DeptAmount, '#,##0.00')}"),
                                  pick("合计", "合计 {=format(#AllHours, '0.00')} 工时 {=format(#AllAmount, '#,##0.00')},未派工 {=#Unassigned} 单"),
                                  pick("", "本页 {=format(#PageHours, '0.00')} 工时 "));
    return json.toUtf8();
}

// Thread CPU time in milliseconds: a loaded machine stretches wall time far more than this.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Both layouts generated in every iteration, in turn, so the load of the machine falls on both.
void BM_ExpressionCost(benchmark::State& state) {
    ensureApplication();
    engine::ensureFonts();
    std::unique_ptr<engine::Report> plain = engine::readLayout(layout(false), QStringLiteral("plain.layout"));
    std::unique_ptr<engine::Report> rich = engine::readLayout(layout(true), QStringLiteral("rich.layout"));
    plain->setDataSet(QStringLiteral("Orders"), &orders());
    rich->setDataSet(QStringLiteral("Orders"), &orders());
    // A first generation of each, so fonts and faces are read before anything is timed.
    engine::generate(*plain, engine::measuringDevice());
    engine::generate(*rich, engine::measuringDevice());
    double plainMs = 0, richMs = 0;
    int pages = 0, n = 0;
    for (auto _ : state) {
        const bool richFirst = n++ % 2 != 0;
        for (int k = 0; k < 2; ++k) {
            const bool isRich = (k == 0) == richFirst;
            const double start = cpuMs();
            pages = engine::generate(isRich ? *rich : *plain, engine::measuringDevice()).pageCount();
            (isRich ? richMs : plainMs) += cpuMs() - start;
        }
    }
    state.counters["pages"] = pages;
    state.counters["plain_ms"] = plainMs / n;
    state.counters["expressions_ms"] = richMs / n;
    state.counters["ratio"] = richMs / plainMs;
}
BENCHMARK(BM_ExpressionCost)->Unit(benchmark::kMillisecond)->Iterations(10);

// One of the two alone (expressions 0 or 1), for a profiler or a counter of instructions.
void BM_OneList(benchmark::State& state) {
    ensureApplication();
    engine::ensureFonts();
    std::unique_ptr<engine::Report> report = engine::readLayout(layout(state.range(0) != 0), QStringLiteral("one.layout"));
    report->setDataSet(QStringLiteral("Orders"), &orders());
    int pages = 0;
    for (auto _ : state) pages = engine::generate(*report, engine::measuringDevice()).pageCount();
    state.counters["pages"] = pages;
}
BENCHMARK(BM_OneList)->Arg(0)->Arg(1)->ArgName("expressions")->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
