// SPDX-License-Identifier: Apache-2.0
// The speed and memory goals, each figure beside its goal and the baseline measured in the same
// run: whole processes of ostrivan-print (the built-in route, PDF to a file) and of
// ostrivan-baseline (the same list written with Qt alone), taken in turn A B A B so both see the
// same machine; medians of the runs and of the ratios pair by pair. Then the export repeated in
// this process, and with --huge the peak memory of a 33,339-page order.
//   ostrivan-bench-goals [--runs N] [--huge]
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/Application.h"
#include "ostrivan.h"

extern char** environ;

namespace {

using namespace ostrivan;

struct Run {
    double ms = 0, peakMb = 0;
};

// One whole process, start to exit, with its peak resident memory.
Run runProcess(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    // The programs' own output (their "OK") is not the benchmark's.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, args[0], &quiet, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (started != 0) bench::fail(QStringLiteral("cannot start ") + QString::fromStdString(argv[0]));
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run run;
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    run.peakMb = double(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        bench::fail(QStringLiteral("%1 failed").arg(QString::fromStdString(argv[0])));
    return run;
}


void row(const char* figure, double ours, double baseline, const char* unit, const char* goal, bool met) {
    const char* verdict = !*goal ? "" : met ? "met" : "NOT met";
    if (baseline > 0)
        std::printf("| %s | %.1f %s | %.1f %s | %s | %s |\n", figure, ours, unit, baseline, unit, goal,
                    verdict);
    else
        std::printf("| %s | %.1f %s | — | %s | %s |\n", figure, ours, unit, goal, verdict);
}

struct Pairs {
    std::vector<double> ours, baseline, ratio, oursMb, baselineMb, before;
};

// With `before`, that command runs ahead of each pair too, its times in `before`.
Pairs pairs(const std::vector<std::string>& ours, const std::vector<std::string>& baseline, int runs,
            const std::vector<std::string>& before = {}) {
    runProcess(ours);  // warm-up: files and libraries in the page cache for both
    runProcess(baseline);
    Pairs p;
    for (int i = 0; i < runs; ++i) {
        if (!before.empty()) p.before.push_back(runProcess(before).ms);
        const Run a = runProcess(ours), b = runProcess(baseline);
        p.ours.push_back(a.ms);
        p.baseline.push_back(b.ms);
        p.ratio.push_back(a.ms / b.ms);
        p.oursMb.push_back(a.peakMb);
        p.baselineMb.push_back(b.peakMb);
    }
    return p;
}

// The export called again and again in this process after a first call, the typical order.
double repeatedCallMs(const QString& ini, int calls) {
    char* kind = ostrivan_string_new("0");
    char* id = ostrivan_string_new("1001");
    char* mode = ostrivan_string_new("0");
    char* iniName = ostrivan_string_new(ini.toLocal8Bit().constData());
    char* udl = ostrivan_string_new("");
    char result[8];
    auto call = [&] {
        if (!printfixsend2(kind, id, mode, iniName, result, udl))
            bench::fail(QStringLiteral("printfixsend2 failed: ") +
                        QString::fromLocal8Bit(ostrivan_last_error()));
    };
    call();
    std::vector<double> times;
    for (int i = 0; i < calls; ++i) {
        QElapsedTimer timer;
        timer.start();
        call();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    for (char* s : {kind, id, mode, iniName, udl}) ostrivan_string_free(s);
    return bench::median(times);
}


}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    bool huge = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--huge"))
            huge = true;
        else {
            std::fprintf(stderr, "usage: ostrivan-bench-goals [--runs N] [--huge]\n");
            return 2;
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ensureApplication();
    bench::LargeOrderDemo demo;
    const QString ini = demo.writeIni(QStringLiteral("builtin.ini"), "");
    const QString pdf = demo.root() + QStringLiteral("/ours.pdf");
    const QString basePdf = demo.root() + QStringLiteral("/baseline.pdf");
    const QString database = demo.root() + QStringLiteral("/maint.db");
    qputenv("OSTRIVAN_PRINTER", pdf.toLocal8Bit());
    auto ours = [&](const char* id) {
        return std::vector<std::string>{OSTRIVAN_PRINT, "--id", id, "--ini", ini.toStdString()};
    };
    auto baseline = [&](const char* id) {
        return std::vector<std::string>{OSTRIVAN_BASELINE, database.toStdString(), id, basePdf.toStdString()};
    };

    std::printf("%d runs of each, in turn; medians\n\n", runs);
    std::printf("| figure | ours | baseline | goal | |\n|---|---|---|---|---|\n");
    // What any Qt program pays before its first page (process, Qt Gui, fontconfig and the face,
    // SQLite and the queries), measured as the baseline's run cut before its page, ahead of each
    // pair: what is left of each program's time beyond it is where the one-page goal is won or lost.
    std::vector<std::string> setUpArgs = baseline("1001");
    setUpArgs.insert(setUpArgs.begin() + 1, "--set-up-only");
    const Pairs one = pairs(ours("1001"), baseline("1001"), runs, setUpArgs);
    const double oneRatio = bench::median(one.ratio);
    row("one-page order to PDF", bench::median(one.ours), bench::median(one.baseline), "ms", "", true);
    std::printf("| one-page order, ours / baseline | %.2f | | at most 0.8 | %s |\n", oneRatio,
                oneRatio <= 0.8 ? "met" : "NOT met");
    std::vector<double> oursBeyond, baselineBeyond;
    for (size_t i = 0; i < one.before.size(); ++i) {
        oursBeyond.push_back(one.ours[i] - one.before[i]);
        baselineBeyond.push_back(one.baseline[i] - one.before[i]);
    }
    const double setUp = bench::median(one.before);
    std::printf("| one-page: the baseline cut before its page (set-up alone) | — | %.1f ms | | |\n", setUp);
    std::printf("| one-page: time beyond that set-up | %.1f ms | %.1f ms | 0.8 of the baseline leaves %.1f ms | |\n",
                bench::median(oursBeyond), bench::median(baselineBeyond), 0.8 * (setUp + bench::median(baselineBeyond)) - setUp);
    const Pairs large = pairs(ours(bench::LargeOrder), baseline(bench::LargeOrder), runs);
    const double largeRatio = bench::median(large.ratio);
    const double oursSize = double(QFile(pdf).size()), baseSize = double(QFile(basePdf).size());
    row("1,005-page order to PDF", bench::median(large.ours), bench::median(large.baseline), "ms", "", true);
    std::printf("| 1,005-page order, ours / baseline | %.2f | | at most 0.2 | %s |\n", largeRatio,
                largeRatio <= 0.2 ? "met" : "NOT met");
    const double largeMb = bench::median(large.oursMb);
    row("peak memory, 1,005 pages", largeMb, bench::median(large.baselineMb), "MB", "at most 45 MB", largeMb <= 45);
    std::printf("| PDF size, 1,005 pages | %.0f KB | %.0f KB | | |\n", oursSize / 1024, baseSize / 1024);
    const double repeated = repeatedCallMs(ini, std::max(20, runs * 5));
    row("repeated call in one process", repeated, 0, "ms", "at most 3 ms", repeated <= 3);
    if (huge) {
        bench::addOrder(database, 99002, 400000);
        const Run run = runProcess(ours("99002"));
        row("peak memory, 33,339 pages (400,000 workers)", run.peakMb, 0, "MB", "at most 100 MB",
            run.peakMb <= 100);
        std::printf("| time, 33,339 pages | %.0f ms | | | |\n", run.ms);
    }
    return 0;
}
