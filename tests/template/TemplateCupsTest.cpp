#include <gtest/gtest.h>

#include <cups/cups.h>

#include <QFile>

#include "../dispatchlist/PrintRunSupport.h"
#include "../output/CupsTestServer.h"
#include "../runtime/TemplateDatabase.h"
#include "TestSupport.h"
#include "runtime/CallLog.h"
#include "template/kccrpinvoice.h"

using namespace ostrivan;
using test::Backend;

namespace {

const char* const kParameter = R"({"name": "MaintainId", "kind": "number"})";

// A three-page report is one PrintOut of pages 1 to 3, one job on the CUPS default queue.
TEST(TemplateRunOnCups, ThreePagesAsOnePrintOut) {
    test::CupsTestServer cups;
    ASSERT_TRUE(cups.running()) << "private CUPS server not running (fixture cups)";
    test::TemplateDatabase db(Backend::Sqlite, {});
    ASSERT_TRUE(db.ready());
    // Ten rows of 15 mm on the 150 mm printable height: order 1002's 25 workers take three pages.
    test::writeFile(templ::templatePath("threepages"),
                    test::templateJson(kParameter,
                                       R"({"name": "prjrepairman", "where": [{"field": "maintain_id", "parameter": "MaintainId"}]})",
                                       "prjrepairman", R"({"name": "Row", "kind": "detail", "height": 150, "controls": [
        {"name": "W", "kind": "TQRDBText", "field": "worker_nm", "x": 20, "y": 10, "w": 400, "h": 45}]})"));
    test::CupsTestServer::useServer(cups.server);
    {
        test::QueueLock lock(cups.lock);
        QFile::remove(cups.output);
        const int before = test::newestJob(cups.queue);
        runtime::CallLog log;
        templ::PrintReportTemplate("1002", "threepages", true, db.dataLinkFile());
        EXPECT_EQ(log.calls.filter("Report.PrintOut").join(u','), "Report.PrintOut(false, 1, false, 1, 3)");
        const int job = test::newestJob(cups.queue);
        ASSERT_EQ(job, before + 1) << "not one job on the default queue";
        EXPECT_EQ(test::CupsTestServer::waitForJob(cups.queue, job), IPP_JSTATE_COMPLETED);
        EXPECT_EQ(test::CupsTestServer::jobTitle(cups.queue, job), "threepages 1002");
        EXPECT_EQ(test::pdfInfo(cups.output, "Pages"), "3");
    }
    qunsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
    QFile::remove(templ::templatePath("threepages"));
}

}  // namespace
