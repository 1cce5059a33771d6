// SPDX-License-Identifier: Apache-2.0
// Memory that follows the page, not the report: both routes printed to PDF by the host program in
// fresh processes on orders of 1,005, 33,339 and 100,005 pages (made on the fly in the demo
// database: one order, many workers), each process's peak resident memory and time side by side;
// then each preview (the built-in route's window, the template viewer) of the 33,339-page order in
// a process of its own, driven as a user drives it: to the last page, 200 wheel notches, a search
// for a text on the last page from page 1, page 20,000; its peak, its steps' times, and what the
// process holds once the preview has closed against what it held before it opened.
//   ostrivan-bench-memory [--runs N] [--no-100k]
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QWheelEvent>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/Application.h"
#include "ostrivan.h"
#include "runtime/viewer/ReportViewer.h"
#include "runtime/viewer/ViewerPane.h"
#include "template/kccrpinvoice.h"
#include "windows/PreviewPageView.h"
#include "windows/PreviewWindow.h"

// POSIX leaves this declaration to the program. Handing it to posix_spawn is how the children get
// the variables that main sets with qputenv.
extern char** environ;

namespace {

using namespace ostrivan;

// Every host run gets this as --udl; in the preview process only the template route does.
constexpr const char* DataLink = "c:\\valmo\\orbeck.UDL";
// A material of the order's last page: the materials print after all the workers.
const QString LastPageText = QStringLiteral("6205-48");

struct Run {
    double ms = 0, peakMb = 0;
    std::string out;
};

// One whole process, start to exit: time, peak resident memory, its standard output.
Run runProcess(const std::vector<std::string>& argv) {
    // The pointers borrow the strings of argv, which outlive the spawn. The list must end in a
    // null pointer, as for any exec call.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A writable array, because mkstemp replaces the X's in place; the finished name is needed
    // again for unlink.
    char outName[] = "/tmp/ostrivan-bench-memory-XXXXXX";
    const int outFd = mkstemp(outName);
    if (outFd < 0) bench::fail(QStringLiteral("no temporary file"));
    QElapsedTimer timer;
    timer.start();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to a file and not a pipe: nobody reads while wait4 blocks,
    // and a full pipe would stall the child. Its standard error is left alone and appears with
    // this program's own.
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    pid_t pid = 0;
    // The first argument must be a path, as posix_spawn does not search PATH. It returns the error
    // number itself, so zero is the only success.
    const int started = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) bench::fail(QStringLiteral("cannot start ") + QString::fromStdString(argv[0]));
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest peak of the children so far, and a small run after a big one would show the big
    // one's memory.
    wait4(pid, &status, 0, &usage);
    Run run;
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    // Linux counts ru_maxrss in kilobytes, so 51,200 becomes 50 MB.
    run.peakMb = double(usage.ru_maxrss) / 1024.0;
    QFile out;
    out.open(outFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    // The child wrote through a duplicate of this descriptor and the two share one file offset,
    // which now stands after its output; without the seek nothing would be read.
    out.seek(0);
    run.out = out.readAll().toStdString();
    // Removed before the status is checked, so a failed run leaves no file behind either.
    unlink(outName);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        bench::fail(QStringLiteral("%1 failed: %2").arg(QString::fromStdString(argv[0]), QString::fromStdString(run.out)));
    return run;
}



// Reads one figure of this process from /proc. The field must include its colon: for "VmRSS:" a
// line holding 20480 kB is cut to "20480" and returned as 20. A missing file or field gives 0.
double statusMb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ')[0].toDouble() / 1024.0;
    return 0;
}

// Wall time of a step that runs to its end inside the call; anything the step leaves for the event
// loop is not counted.
double msOf(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

void wheel(QWidget* viewport, int notches) {
    // One notch is an angle delta of 120. sendEvent delivers it at once and grab then paints the
    // viewport, so a timed notch includes drawing what it scrolled to.
    for (int i = 0; i < notches; ++i) {
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        // Up: from the last page back towards the first.
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
        viewport->grab();
    }
}

// What a preview process reports on its one line.
struct PreviewFigures {
    // A firstPageMs of -1 means that no page has been seen yet; the poll sets it only while it is
    // negative.
    double firstPageMs = -1, allLaidOutMs = 0, lastMs = 0, wheelMs = 0, searchMs = 0, gotoMs = 0, maxStepMs = 0;
    double beforeMb = 0, openMaxMb = 0, afterMb = 0;
    int pages = 0, foundOn = 0, wheeledTo = 0;
};

// The steps, on whichever preview is up; `page` paints what the user sees.
template <class Steps>
void drive(PreviewFigures& f, const Steps& s) {
    // Painting belongs to the step, since a jump that has not been drawn is not yet what the user
    // waits for.
    const double step1 = msOf([&] { s.last(); s.paint(); });
    f.lastMs = step1;
    double wheelWorst = 0;
    const int beforeWheel = s.current();
    // Each notch is timed alone and the slowest kept; a mean over 200 would hide a single long
    // stall.
    for (int i = 0; i < 200; ++i) wheelWorst = std::max(wheelWorst, msOf([&] { s.wheel(); }));
    f.wheelMs = wheelWorst;
    f.wheeledTo = s.current();
    // The wheel starts on the last page and turns upwards, so the page number has to fall. If it
    // did not, the times would describe a view that stood still.
    if (f.wheeledTo >= beforeWheel) bench::fail(QStringLiteral("the wheel did not move the pages"));
    f.openMaxMb = std::max(f.openMaxMb, statusMb("VmRSS:"));
    // Back to page 1 outside the timer, so that the search has to run through the order to its
    // last page.
    s.first();
    f.searchMs = msOf([&] { s.find(); s.paint(); });
    f.foundOn = s.current();
    f.openMaxMb = std::max(f.openMaxMb, statusMb("VmRSS:"));
    f.gotoMs = msOf([&] { s.go(20000); s.paint(); });
    // The search is left out of the worst step; it has a figure of its own.
    f.maxStepMs = std::max({f.lastMs, f.wheelMs, f.gotoMs});
    f.pages = s.count();
}

// The child: one preview of `id` through the export (mode 1), driven from a timer once its pages
// are laid out, then closed.
int previewChild(bool templateRoute, const char* id, const QString& ini) {
    ensureApplication();
    // The first call of a process loads fonts and libraries: a one-page preview first, so what
    // the big one holds after it closes is measured against a process that has previewed before.
    PreviewFigures f;
    // The poll below captures these locals by reference, which holds because it runs only while
    // previewChild is still on the stack, inside the export call.
    QElapsedTimer sinceCall;
    bool warmUp = true;
    // Declared before it is assigned, so that the lambda can name itself when it sets its next
    // timer.
    std::function<void()> poll;
    poll = [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (auto* window = qobject_cast<windows::PreviewWindow*>(w)) {
                // Noted at the first poll that finds a page, so the figure is only as fine as the
                // 5 ms between polls.
                if (f.firstPageMs < 0 && window->pageCount() > 0) f.firstPageMs = double(sinceCall.nsecsElapsed()) / 1e6;
                // Not ready yet: break leaves the loop over the widgets and reaches the timer at
                // the end, which polls again. The return after close is what ends the polling.
                if (window->layingOut() || window->pageCount() == 0) break;
                if (!warmUp) {
                    f.allLaidOutMs = double(sinceCall.nsecsElapsed()) / 1e6;
                    windows::PreviewPageView* view = window->pageView();
                    // Adapts this window to the names that drive calls; the struct further down
                    // does the same for the template viewer. The free function needs its ::
                    // because the member called wheel hides it.
                    struct {
                        windows::PreviewWindow* w;
                        windows::PreviewPageView* v;
                        void last() const { w->lastPage(); }
                        void first() const { w->firstPage(); }
                        void paint() const { v->viewport()->grab(); }
                        void wheel() const { ::wheel(v->viewport(), 1); }
                        void find() const { w->findNext(LastPageText); }
                        void go(int p) const { w->goToPage(p); }
                        int current() const { return w->currentPage(); }
                        int count() const { return w->pageCount(); }
                    } steps{window, view};
                    drive(f, steps);
                }
                window->close();
                return;
            }
            // The template viewer sits inside a top-level window, so it is looked for among that
            // window's children, and it is the window that gets closed.
            if (auto* viewer = w->findChild<viewer::ReportViewer*>()) {
                viewer::ViewerPane* pane = viewer->mainPane();
                if (f.firstPageMs < 0 && pane && pane->pageCount() > 0)
                    f.firstPageMs = double(sinceCall.nsecsElapsed()) / 1e6;
                // The pane may still be null while the report is building, so it is tested before
                // its pages are counted.
                if (viewer->isBuilding() || !pane || pane->pageCount() == 0) break;
                if (!warmUp) {
                    f.allLaidOutMs = double(sinceCall.nsecsElapsed()) / 1e6;
                    struct {
                        viewer::ReportViewer* r;
                        void last() const { r->lastPage(); }
                        void first() const { r->firstPage(); }
                        void paint() const { r->currentPane()->pageView()->viewport()->grab(); }
                        void wheel() const { ::wheel(r->currentPane()->pageView()->viewport(), 1); }
                        void find() const { r->findNext(LastPageText); }
                        void go(int p) const { r->goToPage(p); }
                        int current() const { return r->currentPane()->currentPage(); }
                        int count() const { return r->mainPane()->pageCount(); }
                    } steps{viewer};
                    drive(f, steps);
                }
                w->close();
                return;
            }
        }
        // Reached when no preview is up or the one that is up is not ready.
        QTimer::singleShot(5, poll);
    };
    auto call = [&](const char* order) {
        char* kind = ostrivan_string_new("0");
        char* orderId = ostrivan_string_new(order);
        char* mode = ostrivan_string_new("1");
        char* iniName = ostrivan_string_new(ini.toLocal8Bit().constData());
        char* udl = ostrivan_string_new(templateRoute ? DataLink : "");
        char result[8];
        // Set before the call, because the poll has to run from the event loop that turns inside
        // it; nothing after the call could close the preview. The clock starts once the arguments
        // are made, so their cost is not counted.
        QTimer::singleShot(5, poll);
        sinceCall.start();
        const bool ok = printfixsend2(kind, orderId, mode, iniName, result, udl);
        // Strings from ostrivan_string_new go back through ostrivan_string_free, and before the
        // result is checked, so both outcomes release them.
        for (char* s : {kind, orderId, mode, iniName, udl}) ostrivan_string_free(s);
        if (!ok) bench::fail(QStringLiteral("printfixsend2 failed: ") + QString::fromLocal8Bit(ostrivan_last_error()));
    };
    call("1001");
    warmUp = false;
    // The warm-up has set this already. Left as it was, the poll would skip it and report the
    // small order's first page for the big one.
    f.firstPageMs = -1;
    f.beforeMb = statusMb("VmRSS:");
    call(id);
    f.afterMb = statusMb("VmRSS:");
    // Fourteen numbers on one line, which main reads back by position: a value added or moved here
    // must be changed in its sscanf too. VmHWM is the peak of the whole process, warm-up included.
    std::printf("%d %d %d %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", f.pages, f.foundOn, f.wheeledTo, f.firstPageMs,
                f.allLaidOutMs, f.lastMs, f.wheelMs, f.searchMs, f.gotoMs, f.maxStepMs, f.beforeMb,
                std::max(f.openMaxMb, statusMb("VmHWM:")), f.afterMb, statusMb("VmHWM:"));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Set before the application object exists, since Qt chooses its platform then; the children
    // inherit it and need no display either.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program starts itself in this form for the preview part, with the route, the order and
    // the INI file, so this is tested before the user's options are read.
    if (argc == 5 && !std::strcmp(argv[1], "--preview"))
        return previewChild(!std::strcmp(argv[2], "template"), argv[3], QString::fromLocal8Bit(argv[4]));
    int runs = 5;
    bool hundred = true;
    for (int i = 1; i < argc; ++i) {
        // A --runs with no number after it falls through to the usage text. A word that is not a
        // number reads as 0 and is raised to 1.
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--no-100k"))
            hundred = false;
        else {
            std::fprintf(stderr, "usage: ostrivan-bench-memory [--runs N] [--no-100k]\n");
            return 2;
        }
    }
    ensureApplication();
    bench::LargeOrderDemo demo;
    const QString database = demo.root() + QStringLiteral("/maint.db");
    // The numbers given here are the ids that the table of orders below repeats as text. The
    // largest order is made only when it will be printed.
    bench::addOrder(database, 99002, 400000);
    if (hundred) bench::addOrder(database, 99003, 1200000);
    const QString builtinIni = demo.writeIni(QStringLiteral("builtin.ini"), "NO");
    const QString templateIni = demo.writeIni(QStringLiteral("template.ini"), "YES");
    const QString pdf = demo.root() + QStringLiteral("/out.pdf");
    // The host and preview processes inherit this. They run one after another, so they can share
    // one output path.
    qputenv("OSTRIVAN_PRINTER", pdf.toLocal8Bit());
    // In the preview processes the host is this program: the shipped template beside it.
    const QString beside = templ::templatePath(QStringLiteral("prjsend"));
    QDir().mkpath(QFileInfo(beside).absolutePath());
    // QFile::copy does not overwrite, so a template left by an earlier run has to go first.
    QFile::remove(beside);
    if (!QFile::copy(QStringLiteral(OSTRIVAN_SOURCE_DIR "/demo/report/prjsend.rpt"), beside))
        bench::fail(QStringLiteral("cannot copy demo/report/prjsend.rpt beside the benchmark"));

    auto host = [&](bool templateRoute, const char* id) {
        return std::vector<std::string>{OSTRIVAN_PRINT, "--id", id, "--ini",
                                        (templateRoute ? templateIni : builtinIni).toStdString(), "--udl", DataLink};
    };
    std::printf("| order | built-in: peak, time | template: peak, time | template peak / built-in peak | template time / built-in time |\n");
    std::printf("|---|---|---|---|---|\n");
    struct Order {
        const char* id;
        const char* pages;
        int runs;
    };
    // Bigger orders get fewer runs: the default 5 gives 5, 2 and 1. With --runs 1 the halving
    // gives 0, which is raised to 1.
    std::vector<Order> orders{{bench::LargeOrder, "1,005", runs}, {"99002", "33,339", std::max(1, runs / 2)}};
    if (hundred) orders.push_back({"99003", "100,005", 1});
    for (const Order& order : orders) {
        runProcess(host(false, order.id));  // the page cache warm for both
        std::vector<double> bMs, tMs, bMb, tMb, ratio;
        for (int i = 0; i < order.runs; ++i) {
            // The built-in run ends before the template run starts, so the two never compete for
            // the machine. Taking them in pairs puts both under much the same load.
            const Run b = runProcess(host(false, order.id)), t = runProcess(host(true, order.id));
            bMs.push_back(b.ms);
            tMs.push_back(t.ms);
            bMb.push_back(b.peakMb);
            tMb.push_back(t.peakMb);
            ratio.push_back(t.ms / b.ms);
        }
        // Peaks are compared by the largest of each route. The time ratio is the median of the
        // ratios within pairs, so it need not equal the quotient of the two median times printed
        // beside it.
        const double bPeak = *std::max_element(bMb.begin(), bMb.end()), tPeak = *std::max_element(tMb.begin(), tMb.end());
        std::printf("| %s pages (%d runs, medians; peaks the largest) | %.1f MB, %.0f ms | %.1f MB, %.0f ms | %.2f | %.2f |\n",
                    order.pages, order.runs, bPeak, bench::median(bMs), tPeak, bench::median(tMs), tPeak / bPeak, bench::median(ratio));
    }
    std::printf("\n| preview of 33,339 pages | pages | first page (from the call) | all laid out | to the last page | worst of 200 wheel notches up (to page) | search from page 1 (found on) | page 20,000 | peak | before / after |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const bool templateRoute : {false, true}) {
        // Each route gets a new process, so neither preview starts with memory the other has left.
        const Run r = runProcess({argv[0], "--preview", templateRoute ? "template" : "builtin", "99002",
                                  (templateRoute ? templateIni : builtinIni).toStdString()});
        int pages = 0, foundOn = 0, wheeledTo = 0;
        double first = 0, all = 0, last = 0, wheelMs = 0, search = 0, go = 0, worst = 0, before = 0, peak = 0, after = 0, hwm = 0;
        // Anything but fourteen values means that the child printed something else, and its text
        // is shown instead of a row of zeros. The peak in the table is the last value, the child's
        // VmHWM.
        if (std::sscanf(r.out.c_str(), "%d %d %d %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &pages, &foundOn, &wheeledTo, &first,
                        &all, &last, &wheelMs, &search, &go, &worst, &before, &peak, &after, &hwm) != 14)
            bench::fail(QStringLiteral("preview child said: ") + QString::fromStdString(r.out));
        std::printf("| %s | %d | %.0f ms | %.0f ms | %.1f ms | %.1f ms (%d) | %.0f ms (%d) | %.1f ms | %.1f MB | %.1f / %.1f MB |\n",
                    templateRoute ? "template viewer" : "built-in preview", pages, first, all, last, wheelMs, wheeledTo, search,
                    foundOn, go, hwm, before, after);
    }
    return 0;
}
