// SPDX-License-Identifier: Apache-2.0
// The report viewer on the 1,005-page order: how long until the first page shows, and the
// longest single step of paging, zooming and searching once it is up (offscreen platform). Both
// the built-in layout over the form's queries and the demo template over the runtime.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "BenchSupport.h"
#include "app/Application.h"
#include "dispatchlist/TFormFixAssignList.h"
#include "engine/Generation.h"
#include "windows/PreviewPageView.h"
#include "runtime/Application.h"
#include "runtime/ConnectionProperties.h"
#include "runtime/Database.h"
#include "runtime/DatabaseTable.h"
#include "runtime/DatabaseTables.h"
#include "runtime/ParameterFieldDefinition.h"
#include "runtime/ParameterFieldDefinitions.h"
#include "runtime/Report.h"
#include "runtime/viewer/ReportViewer.h"
#include "runtime/viewer/RuntimeReportSource.h"
#include "runtime/viewer/ViewerPane.h"
#include "templatefile/TemplateFile.h"

using namespace ostrivan;

namespace {

using bench::LargeOrder;

// Built on the first call and shared by all the benchmarks after that. Each benchmark calls it
// before its loop, so that making the demo data is not counted in a measured step.
bench::LargeOrderDemo& demo() {
    static bench::LargeOrderDemo d;
    return d;
}

// The demo template opened and prepared as the template run does, for the large order.
runtime::Ref<runtime::Report> templateReport() {
    using runtime::check;
    using runtime::Ref;
    using runtime::Variant;
    // One runtime application serves every call; only the report is opened anew each time.
    static Ref<runtime::Application> app = runtime::Application::runningOrNew();
    Ref<runtime::Report> report;
    check(app->OpenReport(QStringLiteral(OSTRIVAN_SOURCE_DIR "/demo/report/prjsend.rpt"), &report));
    Ref<runtime::Database> database;
    Ref<runtime::DatabaseTables> tables;
    check(report->Database(&database));
    check(database->Tables(&tables));
    int count = 0;
    check(tables->Count(&count));
    // The runtime's collections count from 1, so the loop runs from 1 to count inclusive; the
    // parameter fields below are taken the same way.
    for (int i = 1; i <= count; ++i) {
        Ref<runtime::DatabaseTable> table;
        Ref<runtime::ConnectionProperties> properties;
        check(tables->Item(i, &table));
        check(table->ConnectionProperties(&properties));
        // The connection stored in the template goes first, so that the only properties set on the
        // table are the two added here, which lead to the demo's data link file.
        check(properties->DeleteAll());
        check(properties->Add(QStringLiteral("Provider"), Variant(QStringLiteral("SQLOLEDB"))));
        check(properties->Add(QStringLiteral("Microsoft Data Link File"), Variant(demo().dataLinkFile())));
        QString name;
        check(table->Name(&name));
        // A command table has no table location to set, so it keeps its own; any other table is
        // pointed at its bare name in the new connection.
        if (!templatefile::isCommandTableName(name)) check(table->SetLocation(name));
    }
    Ref<runtime::ParameterFieldDefinitions> fields;
    Ref<runtime::ParameterFieldDefinition> field;
    check(report->ParameterFields(&fields));
    check(fields->Item(1, &field));
    // The order id is text in LargeOrder but goes to the parameter as a number, hence toInt().
    check(field->SetCurrentValue(Variant(QString::fromLatin1(LargeOrder).toInt()), Variant(7)));
    return report;
}

// The dispatch list form as the viewer's report: each view reads the order afresh.
class FormSource : public viewer::ViewerSource {
public:
    explicit FormSource(const char* order = LargeOrder) : order_(QString::fromLatin1(order)) {}
    // Runs the queries, reports the row count, then lays out the form. The order matters for the
    // timing: generationStarted is restarted only after the queries and the onRowsRead callback,
    // so neither counts as page generation.
    engine::Document generate(const QPaintDevice& metrics, const viewer::ViewRequest& request) override {
        form_.OpenWorkOrderQueries(order_);
        if (request.onRowsRead) request.onRowsRead(form_.ADOQuery3.rowCount());
        generationStarted.start();
        form_.QRSubDetail1->setLinkBand(form_.ChildBand2);
        form_.QRSubDetail1->setHeaderBand(form_.ChildBand2);
        engine::GenerateOptions options;
        // The viewer's callbacks go straight to the engine, which is how the viewer can hear of
        // pages while later ones are still being laid out.
        options.onPage = request.onPage;
        options.onLaidOut = request.onLaidOut;
        // The store is optional; without one the options keep their default way of holding pages.
        if (request.store) engine::keepPagesIn(*request.store, options);
        return engine::generate(*form_.QuickRep1, metrics, options);
    }
    void print(int, bool, int, int) override {}
    QString title() const override { return QStringLiteral("维修派工单"); }

    // Public because BM_ViewerHugeOrder reads it from its progress handler, while generate() may
    // still be running. Each generate() starts it again.
    QElapsedTimer generationStarted;  // the data read, the pages begin

private:
    QString order_;
    dispatchlist::TFormFixAssignList form_;
};

// The huge order: 400,000 workers (the large order's, many times over) and its 50 materials,
// 33,336 pages. Made once, beside the large order, in the same demo database.
constexpr const char* HugeOrder = "99002";
void addHugeOrder() {
    static bool added = false;
    if (added) return;
    added = true;
    // A connection name of its own keeps this from replacing the default connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("huge"));
    db.setDatabaseName(demo().root() + QStringLiteral("/maint.db"));
    if (!db.open()) bench::fail(db.lastError().text());
    {
        // The query lives in an inner block so that it is destroyed before the connection is
        // closed and removed; Qt wants no query left on a connection that is being removed.
        QSqlQuery q(db);
        // The order's head and materials are copied from order 99001, the workers from the first
        // three of order 1001. Worker i takes the row at the lowest rowid + i % 3, so i = 4 copies
        // the second worker and adds "-4" to the name. This relies on those three rowids being
        // consecutive: a gap would drop every third worker from the join.
        const char* statements[] = {
            "INSERT INTO prjmaintain (id, apply_dept, maintain_typ, maintain_level, begin_dt, plan_dt,"
            " assign_dt, site, apply_item, notice1, apply_oper) SELECT 99002, apply_dept, maintain_typ,"
            " maintain_level, begin_dt, plan_dt, assign_dt, site, apply_item, notice1, apply_oper"
            " FROM prjmaintain WHERE id = 99001",
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 399999)"
            " INSERT INTO prjrepairman (maintain_id, team, worktype, worker_nm, manhour)"
            " SELECT 99002, r.team, r.worktype, r.worker_nm || '-' || n.i, r.manhour FROM n"
            " JOIN prjrepairman r ON r.maintain_id = 1001 AND r.rowid = (SELECT min(rowid) FROM"
            " prjrepairman WHERE maintain_id = 1001) + n.i % 3",
            "INSERT INTO prjmaterial (maintain_id, team, material_id, material_nm, material_nums, amount)"
            " SELECT 99002, team, material_id, material_nm, material_nums, amount FROM prjmaterial"
            " WHERE maintain_id = 99001",
        };
        for (const char* statement : statements)
            if (!q.exec(QString::fromUtf8(statement))) bench::fail(q.lastError().text());
    }
    db.close();
    // The handle must let go of the connection before removeDatabase(), or Qt warns that it is
    // still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("huge"));
}

// Resident memory of this process in KB. The second field of statm counts pages, taken as 4 KB
// each: 25,600 pages give 102,400 KB. Where the file cannot be opened the result is 0, and the
// growth computed from it is then 0 as well.
long residentKb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : 0;
}

// Route 0: the built-in layout; 1: the demo template through the runtime.
std::shared_ptr<viewer::ViewerSource> source(int route) {
    if (route == 0) return std::make_shared<FormSource>();
    return std::make_shared<viewer::RuntimeReportSource>(templateReport().get());
}

// Wall-clock time of one call in milliseconds: 2,500,000 ns give 2.5. Work that the step leaves to
// the event loop counts only if it runs before the step returns.
double msOf(const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The page as the user sees it: rendered and painted.
void showPage(viewer::ReportViewer& viewer) {
    // grab() paints the widget into a pixmap before it returns, so the painting falls inside the
    // measured time without waiting for a paint event. The picture itself is thrown away.
    viewer.currentPane()->pageView()->grab();
}

// Each iteration gets a new viewer and source, so no pages carry over from the last. Creating
// them, and opening the template on route 1, stays outside msOf(): first_page_ms is the mean of
// ViewReport() plus one paint, while the benchmark's own time covers the setup too.
void BM_ViewerOpensLargeOrder(benchmark::State& state) {
    ensureApplication();
    demo();
    double total = 0;
    int pages = 0;
    for (auto _ : state) {
        viewer::ReportViewer viewer;
        viewer.resize(1280, 900);
        viewer.show();
        viewer.setReportSource(source(int(state.range(0))));
        total += msOf([&] {
            viewer.ViewReport();
            showPage(viewer);
        });
        pages = viewer.mainPane()->pageCount();
    }
    state.counters["pages"] = pages;
    state.counters["first_page_ms"] = total / double(state.iterations());
}
// The argument is the route given to source(), so each layout has its own five iterations.
BENCHMARK(BM_ViewerOpensLargeOrder)->ArgName("template")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// One viewer serves all iterations, and each step starts where the one before left it: the
// searches run at whole-page zoom, and search_missing starts from where search_far ended.
// Reordering the steps changes what they measure.
void BM_ViewerSteps(benchmark::State& state) {
    ensureApplication();
    demo();
    viewer::ReportViewer viewer;
    viewer.resize(1280, 900);
    viewer.show();
    viewer.setReportSource(source(int(state.range(0))));
    viewer.ViewReport();
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"next", [&] { viewer.nextPage(); }},
        {"last", [&] { viewer.lastPage(); }},
        {"first", [&] { viewer.firstPage(); }},
        {"goto_500", [&] { viewer.goToPage(500); }},
        {"zoom_200", [&] { viewer.zoomPercent(200); }},
        {"zoom_400", [&] { viewer.zoomPercent(400); }},
        {"zoom_width", [&] { viewer.zoomPageWidth(); }},
        {"zoom_whole", [&] { viewer.zoomWholePage(); }},
        // The materials print only on the last pages: a search from page 1 runs through them all.
        {"search_far",
         [&] {
             // Going back to page 1 is part of the measured step; without it, later rounds would
             // not search the whole way.
             viewer.firstPage();
             viewer.findNext(QStringLiteral("6205-48"));
         }},
        {"search_missing", [&] { viewer.findNext(QStringLiteral("没有这段文字")); }},
    };
    // Keeps the slowest run of each step over all iterations, not a mean, since one long step is
    // what the user notices.
    std::vector<double> worst(std::size(steps), 0);
    for (auto _ : state) {
        for (size_t i = 0; i < std::size(steps); ++i)
            worst[i] = std::max(worst[i], msOf([&] {
                                    steps[i].second();
                                    showPage(viewer);
                                }));
    }
    for (size_t i = 0; i < std::size(steps); ++i)
        state.counters[std::string(steps[i].first) + "_max_ms"] = worst[i];
    state.counters["max_step_ms"] = *std::max_element(worst.begin(), worst.end());
    state.counters["pages"] = viewer.mainPane()->pageCount();
    // The search is repeated outside the timing to record the page it ends on, so that a quick
    // time for search_far can be told from a search that found nothing.
    viewer.firstPage();
    viewer.findNext(QStringLiteral("6205-48"));
    state.counters["search_far_found_on"] = viewer.mainPane()->currentPage();
}
BENCHMARK(BM_ViewerSteps)->ArgName("template")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The 33,336-page order in the viewer: the first page shown while the rest are laid out, then each
// step of the user's (paging, zoom, a scroll of one screen, a thumbnail jump) with what it shows
// painted, and the memory while the view goes through all the pages.
void BM_ViewerHugeOrder(benchmark::State& state) {
    ensureApplication();
    demo();
    addHugeOrder();
    for (auto _ : state) {
        // Held as FormSource rather than ViewerSource, because the handler below needs
        // generationStarted.
        auto source = std::make_shared<FormSource>(HugeOrder);
        viewer::ReportViewer viewer;
        viewer.resize(1280, 900);
        viewer.show();
        viewer.setReportSource(source);
        double firstPageMs = -1, firstPageFromStartMs = -1;
        QElapsedTimer sinceViewReport;
        // Runs during ViewReport(). Calls before the first page exists are passed over, and once
        // firstPageMs is set all later ones return at once. The page is painted before the clocks
        // are read, so both times include it; they differ by what comes before generation, chiefly
        // the queries. If no call ever finds a page, both counters stay at -1.
        QObject::connect(&viewer, &viewer::ReportViewer::progressed, &viewer, [&] {
            if (firstPageMs >= 0 || viewer.mainPane()->pageCount() == 0) return;
            showPage(viewer);  // painted, as the user sees it
            firstPageMs = double(source->generationStarted.nsecsElapsed()) / 1e6;
            firstPageFromStartMs = double(sinceViewReport.nsecsElapsed()) / 1e6;
        });
        sinceViewReport.start();
        viewer.ViewReport();
        // Includes the painting of the first page done in the handler.
        const double allLaidOutMs = double(sinceViewReport.nsecsElapsed()) / 1e6;
        windows::PreviewPageView* pages = viewer.mainPane()->pageView();
        windows::PreviewPageView* strip = viewer.thumbnailView();
        // Both the pages and the thumbnails are painted, as a step may change either.
        auto paint = [&] {
            pages->viewport()->grab();
            strip->viewport()->grab();
        };
        // An untimed paint, so that the first step is not charged for what the views first show.
        paint();
        const std::pair<const char*, std::function<void()>> steps[] = {
            {"next", [&] { viewer.nextPage(); }},
            {"last", [&] { viewer.lastPage(); }},
            {"first", [&] { viewer.firstPage(); }},
            {"goto_20000", [&] { viewer.goToPage(20000); }},
            {"zoom_200", [&] { viewer.zoomPercent(200); }},
            {"zoom_width", [&] { viewer.zoomPageWidth(); }},
            {"zoom_whole", [&] { viewer.zoomWholePage(); }},
            {"scroll_screen", [&] { pages->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd); }},
            {"thumbnail_jump", [&] { emit strip->pageClicked(strip->currentPage() + 7); }},
        };
        std::vector<double> worst(std::size(steps), 0);
        for (int round = 0; round < 3; ++round)
            for (size_t i = 0; i < std::size(steps); ++i)
                worst[i] = std::max(worst[i], msOf([&] {
                                        steps[i].second();
                                        paint();
                                    }));
        for (size_t i = 0; i < std::size(steps); ++i)
            state.counters[std::string(steps[i].first) + "_max_ms"] = worst[i];
        state.counters["max_step_ms"] = *std::max_element(worst.begin(), worst.end());
        // Through all the pages, a screen at a time at page width, every 50th screen painted.
        viewer.zoomPageWidth();
        viewer.firstPage();
        // Taken after the steps above, so the growth reported is that of the scrolling alone.
        const long before = residentKb();
        long most = before;
        qint64 mostImages = 0;
        int screens = 0;
        QScrollBar* bar = pages->verticalScrollBar();
        // The scroll bar stops at its maximum, which ends the loop after the last, perhaps
        // partial, screen.
        while (bar->value() < bar->maximum()) {
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            // Memory is sampled only on painted screens: a run of 130 screens is sampled at 50 and
            // 100. As most starts from before, the growth cannot be negative.
            if (++screens % 50 == 0) {
                paint();
                most = std::max(most, residentKb());
                mostImages = std::max(mostImages, pages->renderedBytes() + strip->renderedBytes());
            }
        }
        state.counters["pages"] = viewer.mainPane()->pageCount();
        state.counters["first_page_ms"] = firstPageMs;
        state.counters["first_page_from_view_report_ms"] = firstPageFromStartMs;
        state.counters["all_laid_out_ms"] = allLaidOutMs;
        // KB to MB here, bytes to MB in the next counter.
        state.counters["scroll_rss_growth_mb"] = double(most - before) / 1024.0;
        state.counters["scroll_images_max_mb"] = double(mostImages) / 1048576.0;
        state.counters["screens_scrolled"] = screens;
    }
}
BENCHMARK(BM_ViewerHugeOrder)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application is made, since Qt picks its platform plugin then. It
    // replaces any value already in the environment, so the benchmarks need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ensureApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
