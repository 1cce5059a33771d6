// SPDX-License-Identifier: Apache-2.0
// A list of 20,000 orders printed to PDF with and without a QR code of the order on every row:
// the same bands, fields and boxes in both, the one with codes a TQRBarcode more per row.
// Counters: plain_ms, codes_ms (thread CPU time of one generation and its PDF each) and their ratio.
// BM_BarcodeList/0 and /1 print one list alone, to profile each.
#include <benchmark/benchmark.h>

#include <QBuffer>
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
#include "render/PdfWriter.h"

using namespace ostrivan;

namespace {

constexpr int kRows = 20000;

data::MemoryDataSet& orders() {
    static data::MemoryDataSet rows{{{QStringLiteral("id"), data::FieldKind::Integer},
                                     {QStringLiteral("site"), data::FieldKind::Text},
                                     {QStringLiteral("worker"), data::FieldKind::Text},
                                     {QStringLiteral("manhours"), data::FieldKind::Decimal}},
                                    {}};
    if (rows.rowCount() == 0) {
        static const char* const sites[] = {"二号厂房 CK6140 数控车床", "动力站 1# 锅炉房", "总装车间东侧货梯",
                                            "质检楼三层 配电室", "仓库 B 区叉车充电间", "喷涂线 2 号烘道"};
        static const char* const workers[] = {"张建国", "李卫东", "王海涛", "赵志刚", "陈晓明"};
        for (int i = 0; i < kRows; ++i)
            rows.appendRow({202400000 + i, QString::fromUtf8(sites[i % 6]), QString::fromUtf8(workers[i % 5]),
                            QStringLiteral("%1.%2").arg(2 + i % 9).arg((i * 7) % 100, 2, 10, QLatin1Char('0'))});
    }
    return rows;
}

// A row 12 mm high: id, site, worker and hours, and with `codes` a 10 mm QR code of the id.
QByteArray layout(bool codes) {
    return QStringLiteral(R"({"format": "ostrivan-report-layout", "version": 2,
 "report": {"name": "Orders", "dataSet": "Orders", "paper": {"width": 2100, "length": 2970},
            "margins": {"top": 100, "bottom": 100, "left": 120, "right": 120}},
 "bands": [
  {"name": "Head", "kind": "pageHeader", "height": 120, "controls": [
    {"name": "Title", "kind": "TQRLabel", "caption": "维修工单清单", "x": 0, "y": 20, "w": 1860, "h": 70, "alignment": "center"}]},
  {"name": "Row", "kind": "detail", "height": 120, "frame": ["bottom"], "controls": [
    {"name": "Id", "kind": "TQRDBText", "field": "id", "x": 0, "y": 40, "w": 250, "h": 40},
    {"name": "Site", "kind": "TQRDBText", "field": "site", "x": 260, "y": 40, "w": 800, "h": 40},
    {"name": "Worker", "kind": "TQRDBText", "field": "worker", "x": 1100, "y": 40, "w": 250, "h": 40},
    {"name": "Hours", "kind": "TQRDBText", "field": "manhours", "x": 1400, "y": 40, "w": 200, "h": 40, "alignment": "right"}%1]},
  {"name": "Foot", "kind": "pageFooter", "height": 50, "controls": [
    {"name": "Page", "kind": "TQRText", "text": "第 {@PageNumber} 页", "x": 0, "y": 5, "w": 1860, "h": 40, "alignment": "center"}]}]})")
        .arg(codes ? QStringLiteral(R"(,
    {"name": "Code", "kind": "TQRBarcode", "symbology": "qrcode", "text": "{id}", "x": 1750, "y": 10, "w": 100, "h": 100})")
                   : QString())
        .toUtf8();
}

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

qint64 print(engine::Report& report) {
    const engine::Document doc = engine::generate(report, engine::measuringDevice());
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    render::writePdf(doc, out, QStringLiteral("orders"));
    return out.size();
}

// Both lists printed in every iteration, in turn, so the load of the machine falls on both.
void BM_BarcodeCost(benchmark::State& state) {
    ensureApplication();
    engine::ensureFonts();
    std::unique_ptr<engine::Report> plain = engine::readLayout(layout(false), QStringLiteral("plain.layout"));
    std::unique_ptr<engine::Report> codes = engine::readLayout(layout(true), QStringLiteral("codes.layout"));
    plain->setDataSet(QStringLiteral("Orders"), &orders());
    codes->setDataSet(QStringLiteral("Orders"), &orders());
    print(*plain);  // fonts and faces read before anything is timed
    print(*codes);
    double plainMs = 0, codesMs = 0;
    qint64 plainBytes = 0, codesBytes = 0;
    int n = 0;
    for (auto _ : state) {
        const bool codesFirst = n++ % 2 != 0;
        for (int k = 0; k < 2; ++k) {
            const bool withCodes = (k == 0) == codesFirst;
            const double start = cpuMs();
            (withCodes ? codesBytes : plainBytes) = print(withCodes ? *codes : *plain);
            (withCodes ? codesMs : plainMs) += cpuMs() - start;
        }
    }
    state.counters["plain_ms"] = plainMs / n;
    state.counters["codes_ms"] = codesMs / n;
    state.counters["ratio"] = codesMs / plainMs;
    state.counters["plain_MB"] = double(plainBytes) / 1e6;
    state.counters["codes_MB"] = double(codesBytes) / 1e6;
}
BENCHMARK(BM_BarcodeCost)->Unit(benchmark::kMillisecond)->Iterations(4);

// One list alone (0 plain, 1 with codes), for a profiler: the two profiles' difference is the codes'.
void BM_BarcodeList(benchmark::State& state) {
    ensureApplication();
    engine::ensureFonts();
    const bool codes = state.range(0) != 0;
    std::unique_ptr<engine::Report> report = engine::readLayout(layout(codes), QStringLiteral("list.layout"));
    report->setDataSet(QStringLiteral("Orders"), &orders());
    print(*report);
    for (auto _ : state) benchmark::DoNotOptimize(print(*report));
}
BENCHMARK(BM_BarcodeList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace

BENCHMARK_MAIN();
