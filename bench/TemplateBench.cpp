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

#include "app/Application.h"
#include "ostrivan.h"
#include "template/kccrpinvoice.h"

extern char** environ;

using namespace ostrivan;

namespace {

constexpr const char* LargeOrder = "99001";
constexpr const char* DataLink = "c:\\valmo\\orbeck.UDL";

// The demo database plus the large order, under a private drive C:, and an INI file per route.
struct Demo {
    QTemporaryDir dir;
    QString builtinIni, templateIni, pdf;

    Demo() {
        const QString root = dir.path();
        if (QProcess::execute(QStringLiteral("bash"),
                              {QStringLiteral(OSTRIVAN_SOURCE_DIR "/demo/make-demo.sh"), root}) != 0)
            fail("demo/make-demo.sh failed");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
            db.setDatabaseName(root + QStringLiteral("/maint.db"));
            db.open();
            QSqlQuery q(db);
            const char* statements[] = {
                "INSERT INTO prjmaintain (id, apply_dept, maintain_typ, maintain_level, begin_dt, plan_dt,"
                " assign_dt, site, apply_item, notice1, apply_oper)"
                " SELECT 99001, apply_dept, maintain_typ, maintain_level, begin_dt, plan_dt, assign_dt, site,"
                " apply_item, notice1, apply_oper FROM prjmaintain WHERE id = 1001",
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 11999)"
                " INSERT INTO prjrepairman (maintain_id, team, worktype, worker_nm, manhour)"
                " SELECT 99001, r.team, r.worktype, r.worker_nm || i, r.manhour"
                " FROM n JOIN prjrepairman r ON r.maintain_id = 1001 AND r.rowid = (SELECT min(rowid) FROM"
                " prjrepairman WHERE maintain_id = 1001) + i % 3",
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49)"
                " INSERT INTO prjmaterial (maintain_id, team, material_id, material_nm, material_nums, "
                "amount)"
                " SELECT 99001, m.team, m.material_id || '-' || i, m.material_nm, m.material_nums, m.amount"
                " FROM n JOIN prjmaterial m ON m.maintain_id = 1001 AND m.rowid = (SELECT min(rowid) FROM"
                " prjmaterial WHERE maintain_id = 1001) + i % 2",
            };
            for (const char* s : statements)
                if (!q.exec(QString::fromUtf8(s))) fail(q.lastError().text().toLocal8Bit().constData());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));
        builtinIni = root + QStringLiteral("/builtin.ini");
        templateIni = root + QStringLiteral("/template.ini");
        writeIni(builtinIni, "NO");
        writeIni(templateIni, "YES");
        pdf = root + QStringLiteral("/out.pdf");
        qputenv("OSTRIVAN_DRIVE_C", (root + QStringLiteral("/drive_c")).toLocal8Bit());
        qputenv("OSTRIVAN_PRINTER", pdf.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // In process the host is this program: its report/ folder gets the shipped template.
        const QString beside = templ::templatePath(QStringLiteral("prjsend"));
        QDir().mkpath(QFileInfo(beside).absolutePath());
        QFile::remove(beside);
        if (!QFile::copy(QStringLiteral(OSTRIVAN_SOURCE_DIR "/demo/report/prjsend.rpt"), beside))
            fail("cannot copy demo/report/prjsend.rpt beside the benchmark");
    }
    static void writeIni(const QString& path, const char* value) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // "[工程部]" and "维修派工单使用水晶报表" in GBK.
        f.write(QByteArray(
                    "[\xb9\xa4\xb3\xcc\xb2\xbf]\r\n\xce\xac\xd0\xde\xc5\xc9\xb9\xa4\xb5\xa5\xca\xb9\xd3\xc3"
                    "\xcb\xae\xbe\xa7\xb1\xa8\xb1\xed=") +
                value + "\r\n");
    }
    [[noreturn]] static void fail(const char* what) {
        std::fprintf(stderr, "%s\n", what);
        std::exit(1);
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
    if (spawned != 0) Demo::fail("spawn failed");
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    HostRun run;
    run.ms = timer.nsecsElapsed() / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Demo::fail("ostrivan-print failed");
    run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.peakMb = usage.ru_maxrss / 1024.0;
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
    char* kind = ostrivan_string_new("0");
    char* id = ostrivan_string_new("1001");
    char* mode = ostrivan_string_new("0");
    char* ini =
        ostrivan_string_new((useTemplate ? demo().templateIni : demo().builtinIni).toLocal8Bit().constData());
    char* udl = ostrivan_string_new(DataLink);
    char result[8];
    auto call = [&] {
        if (!printfixsend2(kind, id, mode, ini, result, udl)) {
            std::fprintf(stderr, "printfixsend2 failed: %s\n", ostrivan_last_error());
            std::exit(1);
        }
    };
    call();
    for (auto _ : state) call();
    for (char* s : {kind, id, mode, ini, udl}) ostrivan_string_free(s);
    state.SetLabel(useTemplate ? "template" : "built-in");
}
BENCHMARK(BM_RepeatedCall)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
