// SPDX-License-Identifier: Apache-2.0
// The template route against the built-in route on the same orders in the same run: the large
// order (12,000 workers, 50 materials) printed to PDF by the host program in fresh processes, each
// route's time and peak memory; and a typical order's call repeated in one process.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "BenchSupport.h"
#include "app/Application.h"
#include "ostrivan.h"
#include "template/kccrpinvoice.h"

extern char** environ;

using namespace ostrivan;

namespace {

using bench::LargeOrder;
constexpr const char* DataLink = "c:\\valmo\\orbeck.UDL";

// The large order's demo, an INI file per route, a PDF file as the printer, and the shipped
// template in this program's report/ folder (in process the host is this program).
struct Demo {
    bench::LargeOrderDemo data;
    QString builtinIni = data.writeIni(QStringLiteral("builtin.ini"), "NO");
    QString templateIni = data.writeIni(QStringLiteral("template.ini"), "YES");
    QString pdf = data.root() + QStringLiteral("/out.pdf");

    Demo() {
        qputenv("OSTRIVAN_PRINTER", pdf.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const QString beside = templ::templatePath(QStringLiteral("prjsend"));
        QDir().mkpath(QFileInfo(beside).absolutePath());
        QFile::remove(beside);
        if (!QFile::copy(QStringLiteral(OSTRIVAN_SOURCE_DIR "/demo/report/prjsend.rpt"), beside))
            bench::fail(QStringLiteral("cannot copy demo/report/prjsend.rpt beside the benchmark"));
    }
};

Demo& demo() {
    static Demo d;
    return d;
}

struct HostRun {
    double ms = 0, cpuMs = 0, peakMb = 0;
};

// ostrivan-print in a fresh process, start to exit: wall time, CPU time and peak resident memory
// of that process alone.
HostRun runHost(const QString& ini) {
    const QByteArray program = OSTRIVAN_PRINT, iniPath = ini.toLocal8Bit();
    const char* argv[] = {program.constData(), "--id",  LargeOrder, "--mode", "0", "--ini",
                          iniPath.constData(), "--udl", DataLink,   nullptr};
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);  // the host's "OK"
    const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) bench::fail(QStringLiteral("spawn failed"));
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    HostRun run;
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) bench::fail(QStringLiteral("ostrivan-print failed"));
    run.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.peakMb = double(usage.ru_maxrss) / 1024.0;
    return run;
}

// Both routes alternately on the large order, so a slow spell of the machine hits both.
void BM_LargeOrderBothRoutes(benchmark::State& state) {
    demo();
    HostRun builtIn, templ, bestBuiltIn{1e300, 1e300, 0}, bestTempl{1e300, 1e300, 0};
    for (auto _ : state) {
        for (bool useTemplate : {false, true}) {
            const HostRun r = runHost(useTemplate ? demo().templateIni : demo().builtinIni);
            HostRun& sum = useTemplate ? templ : builtIn;
            HostRun& best = useTemplate ? bestTempl : bestBuiltIn;
            sum.ms += r.ms;
            sum.cpuMs += r.cpuMs;
            sum.peakMb = std::max(sum.peakMb, r.peakMb);
            best.ms = std::min(best.ms, r.ms);
            best.cpuMs = std::min(best.cpuMs, r.cpuMs);
        }
    }
    const double n = double(state.iterations());
    state.counters["builtin_ms"] = builtIn.ms / n;
    state.counters["template_ms"] = templ.ms / n;
    state.counters["template_per_builtin"] = templ.ms / builtIn.ms;
    state.counters["cpu_template_per_builtin"] = templ.cpuMs / builtIn.cpuMs;
    state.counters["best_template_per_builtin"] = bestTempl.ms / bestBuiltIn.ms;
    state.counters["builtin_peak_mb"] = builtIn.peakMb;
    state.counters["template_peak_mb"] = templ.peakMb;
    state.counters["peak_diff_mb"] = templ.peakMb - builtIn.peakMb;
}
BENCHMARK(BM_LargeOrderBothRoutes)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

// A typical order's call repeated in this process (after a first call), one route per run.
void BM_RepeatedCall(benchmark::State& state) {
    const bool useTemplate = state.range(0) != 0;
    demo();
    bench::repeatExportCall(state, useTemplate ? demo().templateIni : demo().builtinIni, DataLink);
    state.SetLabel(useTemplate ? "template" : "built-in");
}
BENCHMARK(BM_RepeatedCall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
