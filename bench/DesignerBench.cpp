// SPDX-License-Identifier: Apache-2.0
// The report designer on the month report (demo/report/orders-month.rpt), offscreen: opening it to
// its first paint, a control moved by a key until the page is painted again (both with the grid and
// the rulers), and the reader's check of an edit alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

#include "BenchSupport.h"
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
// reader's check, the band laid out again and the page painted; and the events the change posted
// handled (the panels show the document afresh), as the window's next frame would.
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
        QCoreApplication::processEvents();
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

// The demo database (demo/make-demo.sh) in a folder of its own; its data link file.
QString demoDataLink() {
    static QTemporaryDir dir;
    static const bool made = [] {
        QProcess make;
        make.start(QStringLiteral("bash"),
                   {QStringLiteral(OSTRIVAN_SOURCE_DIR "/demo/make-demo.sh"), dir.path()});
        return make.waitForFinished(120000) && make.exitCode() == 0;
    }();
    return made ? dir.filePath(QStringLiteral("drive_c/valmo/orbeck.UDL")) : QString();
}

// F5 on the month report, the preview's box answered at once (2024's orders: from 2024-01-01 for
// 12 months), until the viewer says it painted the first page. Where the time goes, from F5 (the
// medians, in milliseconds): `started` the viewer's program running (fork and exec), `loaded` its
// library loaded (the dynamic loader: Qt, CUPS, fontconfig and the rest), `call` the export called
// (the host program's main), then the call's own phases (OSTRIVAN_TRACE): `connect`, `query`,
// `layout`; the rest is Qt's start, the template read and checked, the window and its fonts, and
// the page rendered and painted.
void BM_DesignerPreviewFirstPage(benchmark::State& state) {
    const QString dataLink = demoDataLink();
    if (dataLink.isEmpty()) return state.SkipWithError("the demo database was not made");
    // A copy: the preview's file is written beside the template.
    QTemporaryDir folder;
    const QString month = folder.filePath(QStringLiteral("orders-month.rpt"));
    QFile::copy(kMonth, month);
    qputenv("OSTRIVAN_TRACE", folder.filePath(QStringLiteral("trace.log")).toLocal8Bit());
    designer::DesignerWindow window;
    window.show();
    if (!window.openFile(month)) return state.SkipWithError("the month report did not open");
    window.setDataLinkFile(dataLink);
    std::map<QString, std::vector<double>> figures;
    const QByteArray notice = "ostrivan: 第一页已显示 ";
    for (auto _ : state) {
        QTimer::singleShot(0, [] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) return;
            for (const auto& [name, value] : {std::pair{"previewValue_MaintainId", "1001"},
                                              {"previewValue_Month", "2024-01-01"},
                                              {"previewValue_Months", "12"}})
                if (auto* edit = box->findChild<QLineEdit*>(QLatin1String(name)))
                    edit->setText(QLatin1String(value));
            static_cast<QDialog*>(box)->accept();
        });
        QElapsedTimer clock;
        clock.start();
        window.action("preview")->trigger();  // F5's
        QProcess* viewer = window.previewProcess();
        if (!viewer || !viewer->waitForStarted(20000)) return state.SkipWithError("the viewer did not start");
        figures["started"].push_back(double(clock.nsecsElapsed()) / 1e6);
        viewer->setReadChannel(QProcess::StandardError);
        QByteArray said;
        QList<QByteArray> words;  // MS since the library's load, the call's times so far
        while (words.isEmpty() && viewer->state() == QProcess::Running) {
            viewer->waitForReadyRead(20000);
            said += viewer->readAll();
            const qsizetype at = said.indexOf(notice);
            if (at >= 0 && said.indexOf('\n', at) > at)
                words = said.mid(at + notice.size()).split('\n').front().split(' ');
        }
        const double total = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(total / 1e3);
        if (words.size() != 2) return state.SkipWithError(("the viewer showed no page: " + said).constData());
        figures["loaded"].push_back(total - words[0].toDouble());
        for (const QByteArray& time : words[1].split(',')) {
            const QList<QByteArray> nameAndMs = time.split(':');
            if (nameAndMs.size() != 2) continue;
            if (nameAndMs[0] == "total")
                figures["call"].push_back(total - nameAndMs[1].toDouble());
            else if (nameAndMs[0] != "preview")
                figures[QString::fromLatin1(nameAndMs[0])].push_back(nameAndMs[1].toDouble());
        }
        viewer->kill();
        viewer->waitForFinished(10000);
    }
    for (const auto& [name, values] : figures) state.counters[name.toStdString()] = bench::median(values);
    window.close();
    qunsetenv("OSTRIVAN_TRACE");
}
BENCHMARK(BM_DesignerPreviewFirstPage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
    // The viewer is a program of its own: on the X display when there is one, as a user sees it,
    // and saying when it painted its first page; the designer itself offscreen.
    const QByteArray viewerPlatform = qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb";
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The designer's settings (window, the preview's values) of this run alone.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", settings.path().toLocal8Bit());
    ensureApplication();
    qputenv("QT_QPA_PLATFORM", viewerPlatform);
    qputenv("OSTRIVAN_FIRST_PAGE_NOTICE", "1");
    // ostrivan-print is found on the PATH (an installed designer finds it beside itself).
    qputenv("PATH",
            QFileInfo(QStringLiteral(OSTRIVAN_PRINT)).absolutePath().toLocal8Bit() + ':' + qgetenv("PATH"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
