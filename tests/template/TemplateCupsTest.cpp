// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cups/cups.h>

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include "../dispatchlist/PrintRunSupport.h"
#include "../delivery/CupsTestServer.h"
#include "../runtime/TemplateDatabase.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "app/Application.h"
#include "runtime/Application.h"
#include "runtime/CallLog.h"
#include "runtime/Report.h"
#include "template/kccrpinvoice.h"

using namespace ostrivan;
using test::Backend;

namespace {

// Prints reports to a private CUPS server and judges the result by the jobs that appear on its
// queues and by the files written. One test goes through the template route, the other drives a
// Report and answers its dialogs. Both point CUPS at the private server before asking for jobs,
// hold the queue lock while comparing job ids, and put the CUPS settings back at the end.
const char* const kParameter = R"({"name": "MaintainId", "kind": "number"})";

// A three-page report is one PrintOut of pages 1 to 3, one job on the CUPS default queue.
TEST(TemplateRunOnCups, ThreePagesAsOnePrintOut) {
    test::CupsTestServer cups;
    ASSERT_TRUE(cups.running()) << "private CUPS server not running (fixture cups)";
    test::TemplateDatabase db(Backend::Sqlite, {});
    ASSERT_TRUE(db.ready());
    // Ten rows of 15 mm on the 150 mm printable height: order 1002's 25 workers take three pages.
    test::writeFile(
        templ::templatePath("threepages"),
        test::templateJson(
            kParameter,
            R"({"name": "prjrepairman", "where": [{"field": "maintain_id", "parameter": "MaintainId"}]})",
            "prjrepairman", R"({"name": "Row", "kind": "detail", "height": 150, "controls": [
        {"name": "W", "kind": "TQRDBText", "field": "worker_nm", "x": 20, "y": 10, "w": 400, "h": 45}]})"));
    // Comes before the first job query, so that the ids compared below are those of the private
    // server.
    test::CupsTestServer::useServer(cups.server);
    {
        // Held from the first job id until the output has been read, since the queue and its
        // output file are shared by whoever takes this lock.
        test::QueueLock lock(cups.lock);
        // With the old output gone, the page count below can only come from a file written after
        // this point.
        QFile::remove(cups.output);
        const int before = test::newestJob(cups.queue);
        runtime::CallLog log;
        templ::PrintReportTemplate("1002", "threepages", true, db.dataLinkFile());
        // The matching calls are joined into one string, so a second PrintOut, such as one for
        // each page, would fail this as surely as a wrong page range.
        EXPECT_EQ(log.calls.filter("Report.PrintOut").join(u','), "Report.PrintOut(false, 1, false, 1, 3)");
        const int job = test::newestJob(cups.queue);
        ASSERT_GT(job, before) << "no job on the default queue";  // ids count over all queues
        // CUPS works on the job after PrintOut has returned, so the output is read only once the
        // job has completed.
        EXPECT_EQ(test::CupsTestServer::waitForJob(cups.queue, job), IPP_JSTATE_COMPLETED);
        EXPECT_EQ(test::CupsTestServer::jobTitle(cups.queue, job), "threepages 1002");
        EXPECT_EQ(test::pdfInfo(cups.output, "Pages"), "3");
    }
    // The variable and libcups' own setting are both reset, so that later tests in this process do
    // not go on using the private server.
    qunsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
    // The template was written to the route's own template path, not to a temporary folder, so it
    // has to be removed by hand.
    QFile::remove(templ::templatePath("threepages"));
}

// The printer dialog's choice is the report's printer for its later PrintOut; cancelling keeps it.
TEST(TemplateRunOnCups, PrinterSetupChoosesTheReportsPrinter) {
    test::CupsTestServer cups;
    ASSERT_TRUE(cups.running()) << "private CUPS server not running (fixture cups)";
    test::TemplateDatabase db(Backend::Sqlite, {});
    ASSERT_TRUE(db.ready());
    test::CupsTestServer::useServer(cups.server);
    // The dialogs below are widgets and need the application object.
    ensureApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath("setup.rpt");
    test::writeFile(
        path, test::templateJson("", "", "", R"({"name": "T", "kind": "title", "height": 100, "controls": [
        {"name": "L", "kind": "TQRLabel", "x": 20, "y": 20, "w": 600, "h": 45, "caption": "打印机设置"}]})"));
    runtime::Ref<runtime::Application> app = runtime::Application::runningOrNew();
    runtime::Ref<runtime::Report> report;
    ASSERT_TRUE(app->OpenReport(path, &report).succeeded());

    // Answers the dialog once it is up: picks `queue` (empty: cancels).
    auto answer = [](const QString& queue) {
        // Only sets up the watch and returns; the dialog is answered later, from inside the
        // PrinterSetup or PrintOut call that opens it.
        test::onNextModal(nullptr, [queue](QWidget* w) {
            auto* dialog = qobject_cast<QDialog*>(w);
            ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
            if (queue.isEmpty()) return dialog->reject();
            auto* printers = dialog->findChild<QComboBox*>("printers");
            // A missing list and a missing queue both give -1. The dialog is then rejected, so
            // that the blocked call returns and the test fails instead of hanging.
            const int index = printers ? printers->findText(queue) : -1;
            if (index < 0) {
                ADD_FAILURE() << "the dialog does not list " << queue.toStdString();
                return dialog->reject();
            }
            printers->setCurrentIndex(index);
            dialog->accept();
        });
    };
    // Has to come before PrinterSetup, which does not return until its dialog is closed.
    answer(cups.otherQueue);
    const runtime::Status chosen = report->PrinterSetup(0);
    ASSERT_TRUE(chosen.succeeded()) << chosen.description().toStdString();
    ASSERT_TRUE(report->chosenPrinter().has_value());
    EXPECT_EQ(report->chosenPrinter()->name, cups.otherQueue);
    answer({});
    // Cancelling counts as success, so the status alone does not show whether a printer was
    // chosen.
    ASSERT_TRUE(report->PrinterSetup(0).succeeded());
    EXPECT_EQ(report->chosenPrinter()->name, cups.otherQueue);  // cancelled: still the choice

    test::QueueLock lock(cups.lock);
    // Both queues are noted, because the job has to show up on the chosen one and leave the
    // default one as it was.
    const int other = test::newestJob(cups.otherQueue), standard = test::newestJob(cups.queue);
    const runtime::Status printed = report->PrintOut(false, 1, false, 1, 1);
    ASSERT_TRUE(printed.succeeded()) << printed.description().toStdString();
    EXPECT_GT(test::newestJob(cups.otherQueue), other);  // job ids count over all queues
    EXPECT_EQ(test::newestJob(cups.queue), standard);

    // PrintOut with the prompt asks first: cancelled, nothing is printed.
    const int before = test::newestJob(cups.otherQueue);
    answer({});
    ASSERT_TRUE(report->PrintOut(true, 1, false, 1, 1).succeeded());
    EXPECT_EQ(test::newestJob(cups.otherQueue), before);
    // `before` still holds here, as the cancelled print added no job; accepting the same prompt
    // has to raise the id.
    answer(cups.otherQueue);
    ASSERT_TRUE(report->PrintOut(true, 1, false, 1, 1).succeeded());
    EXPECT_GT(test::newestJob(cups.otherQueue), before);

    // A PDF file chosen instead: the later prints write it.
    const QString file = dir.filePath(QStringLiteral("设置.pdf"));
    // The step takes `file` by reference, which is sound because it runs inside the PrinterSetup
    // call below.
    test::onNextModal(nullptr, [&](QWidget* w) {
        auto* box = w->findChild<QLineEdit*>(QStringLiteral("pdfFile"));
        ASSERT_NE(box, nullptr);
        box->setFocus();
        test::type(box, file);
        static_cast<QDialog*>(w)->accept();
    });
    ASSERT_TRUE(report->PrinterSetup(0).succeeded());
    // Stops the test here if the choice was not taken, before the next print could go to a queue
    // instead of the file.
    ASSERT_EQ(report->chosenPrinter()->kind, delivery::PrintDestination::Kind::PdfFile);
    ASSERT_TRUE(report->PrintOut(false, 1, false, 1, 1).succeeded());
    // No job to wait for this time: the file is expected to be complete when PrintOut returns.
    EXPECT_EQ(test::pdfInfo(file, QStringLiteral("Pages")), QStringLiteral("1"));
    qunsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
}

}  // namespace
