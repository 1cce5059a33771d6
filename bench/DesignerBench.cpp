// SPDX-License-Identifier: Apache-2.0
// The report designer on the month report (demo/report/orders-month.rpt), offscreen: opening it to
// its first paint, a control moved by a key until the page is painted again (both with the grid and
// the rulers), and the reader's check of an edit alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollArea>

#include <memory>

#include "app/Application.h"
#include "designer/TemplateDocument.h"
#include "designer/view/DesignPageView.h"
#include "designer/view/DesignerWindow.h"

using namespace ostrivan;

namespace {

const QString kMonth = QStringLiteral(OSTRIVAN_SOURCE_DIR "/demo/report/orders-month.rpt");

// The page (its grid drawn) and its two rulers painted now, as the window system would ask for them.
void paintNow(designer::DesignerWindow& window) {
    window.centralWidget()->repaint();
}

// Opening the month report in a new window, until its page has been painted once.
void BM_DesignerOpenToFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        designer::DesignerWindow window;
        window.show();
        if (!window.openFile(kMonth)) state.SkipWithError("the month report did not open");
        paintNow(window);
    }
}
BENCHMARK(BM_DesignerOpenToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// A control picked and moved by one arrow key, until the page shows it moved: the change, the
// reader's check, the band laid out again and the page painted.
void BM_DesignerMoveRepaint(benchmark::State& state) {
    designer::DesignerWindow window;
    window.show();
    if (!window.openFile(kMonth)) return state.SkipWithError("the month report did not open");
    designer::DesignPageView* page = window.page();
    page->select({{0, 0}});
    bool right = true;
    for (auto _ : state) {
        QKeyEvent key(QEvent::KeyPress, right ? Qt::Key_Right : Qt::Key_Left, Qt::NoModifier);
        QApplication::sendEvent(page, &key);
        paintNow(window);
        right = !right;
    }
}
BENCHMARK(BM_DesignerMoveRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reader's check of the month report after an edit, alone.
void BM_DesignerCheckAfterEdit(benchmark::State& state) {
    designer::TemplateDocument document;
    QString error;
    if (!document.open(kMonth, &error)) return state.SkipWithError(error.toStdString().c_str());
    int dx = 10;
    for (auto _ : state) {
        document.moveControls({{0, 0}}, dx, 0, 0, 0);
        benchmark::DoNotOptimize(document.problems().size());
        dx = -dx;
    }
}
BENCHMARK(BM_DesignerCheckAfterEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ensureApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
