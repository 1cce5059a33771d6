// SPDX-License-Identifier: Apache-2.0
// The whole print run as the host sees it: ostrivan-print printing the 1,005-page order to a PDF
// file, against generation and painting of the same order in process; the first call of a fresh
// process and a call repeated in one process, for a typical order.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "BenchSupport.h"
#include "app/Application.h"
#include "dispatchlist/TFormFixAssignList.h"
#include "engine/Fonts.h"
#include "engine/Generation.h"
#include "render/PdfWriter.h"
#include "engine/TextMeasurer.h"
#include "ostrivan.h"

using namespace ostrivan;

namespace {

using bench::LargeOrder;

// The large order's demo with an INI file of the built-in route and a PDF file as the printer.
struct Demo {
    bench::LargeOrderDemo data;
    QString ini = data.writeIni(QStringLiteral("builtin.ini"), "");  // an empty switch: the built-in route
    QString pdf = data.root() + QStringLiteral("/out.pdf");
    Demo() { qputenv("OSTRIVAN_PRINTER", pdf.toLocal8Bit()); }
};

Demo& demo() {
    static Demo d;
    return d;
}

// CPU time of finished child processes, in ms: on a shared machine it moves less than wall time.
double childrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double runHost(const char* id, double* cpuMs = nullptr) {
    QProcess host;
    const double cpuBefore = childrenCpuMs();
    QElapsedTimer timer;
    timer.start();
    host.start(QStringLiteral(OSTRIVAN_PRINT),
               {QStringLiteral("--id"), QString::fromLatin1(id), QStringLiteral("--ini"), demo().ini});
    host.waitForFinished(-1);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (cpuMs) *cpuMs = childrenCpuMs() - cpuBefore;
    if (host.exitCode() != 0) {
        std::fprintf(stderr, "ostrivan-print failed: %s\n", host.readAllStandardError().constData());
        std::exit(1);
    }
    return ms;
}

// ostrivan-print in a fresh process, start to exit, beside the engine's share of the same work.
// The machine's speed swings from second to second, so besides the means the ratio is also taken
// between the quickest host run and the quickest engine run: disturbance only ever adds time.
void BM_HostLargeOrder(benchmark::State& state) {
    ensureApplication();
    engine::ensureFonts();
    double host = 0, engine = 0, hostCpu = 0, engineCpu = 0;
    double bestHostCpu = 1e300, bestEngineCpu = 1e300;
    for (auto _ : state) {
        double cpu = 0;
        host += runHost(LargeOrder, &cpu);
        hostCpu += cpu;
        bestHostCpu = std::min(bestHostCpu, cpu);
        state.PauseTiming();
        dispatchlist::TFormFixAssignList form;
        form.OpenWorkOrderQueries(QString::fromLatin1(LargeOrder));
        form.QRSubDetail1->setLinkBand(form.ChildBand2);
        form.QRSubDetail1->setHeaderBand(form.ChildBand2);
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = processCpuMs();
        const engine::Document doc = engine::generate(*form.QuickRep1, engine::measuringDevice());
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        render::writePdf(doc, pdf, QStringLiteral("维修派工单"));
        engine += double(timer.nsecsElapsed()) / 1e6;
        const double spent = processCpuMs() - cpuBefore;
        engineCpu += spent;
        bestEngineCpu = std::min(bestEngineCpu, spent);
        state.counters["pages"] = doc.pageCount();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["host_ms"] = host / n;
    state.counters["engine_ms"] = engine / n;
    state.counters["host_per_engine"] = host / engine;
    state.counters["host_cpu_ms"] = hostCpu / n;
    state.counters["engine_cpu_ms"] = engineCpu / n;
    state.counters["cpu_host_per_engine"] = hostCpu / engineCpu;
    state.counters["best_cpu_host_per_engine"] = bestHostCpu / bestEngineCpu;
}
BENCHMARK(BM_HostLargeOrder)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

// The three queries of the large order opened, as the form does before each run.
void BM_OpenLargeOrder(benchmark::State& state) {
    ensureApplication();
    demo();
    dispatchlist::TFormFixAssignList form;
    for (auto _ : state) form.OpenWorkOrderQueries(QString::fromLatin1(LargeOrder));
}
BENCHMARK(BM_OpenLargeOrder)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A fresh process printing a typical order: framework, fonts, data and PDF, start to exit.
void BM_HostFirstCall(benchmark::State& state) {
    demo();
    double total = 0;
    for (auto _ : state) total += runHost("1001");
    state.counters["first_call_ms"] = total / double(state.iterations());
}
BENCHMARK(BM_HostFirstCall)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// The export called again and again in one process, after a first call; with the diagnostics off
// (trace 0, as a host runs) and writing their line to a file (trace 1).
void BM_RepeatedCall(benchmark::State& state) {
    demo();
    QTemporaryDir dir;
    if (state.range(0))
        qputenv("OSTRIVAN_TRACE", dir.filePath(QStringLiteral("trace.log")).toLocal8Bit());
    else
        qunsetenv("OSTRIVAN_TRACE");
    bench::repeatExportCall(state, demo().ini, "");
    qunsetenv("OSTRIVAN_TRACE");
}
BENCHMARK(BM_RepeatedCall)->ArgName("trace")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
