// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <optional>

#include "CupsTestServer.h"
#include "TestSupport.h"
#include "app/Error.h"
#include "delivery/PrintDestination.h"

namespace ostrivan::delivery {
namespace {

using test::CupsTestServer;
using test::ScopedEnv;

// Each test starts with the client pointed at the private server's populated instance. SetUp
// repeats this before every test, so a test that switches to another server need not switch back.
class PrintDestinationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so nothing is resolved against
        // whatever printers the machine itself has.
        ASSERT_TRUE(cups.running()) << "private CUPS server not running (ctest starts it: fixture cups)";
        CupsTestServer::useServer(cups.server);
    }
    CupsTestServer cups;
};

struct SettingCase {
    const char* value;
    PrintDestination::Kind kind;
};

TEST_F(PrintDestinationTest, OstrivanPrinterNamesAFileOrAQueue) {
    // Only the ending decides, in any letter case: "OUT.PDF" is a file, while "report.pdf.bak" and
    // a bare "pdf" are queues. A slash does not make a path, so "office_laser/duplex" stays a
    // queue.
    const SettingCase cases[] = {
        {"/tmp/x/out.pdf", PrintDestination::Kind::PdfFile},
        {"/tmp/x/OUT.PDF", PrintDestination::Kind::PdfFile},
        {"relative/派工单.Pdf", PrintDestination::Kind::PdfFile},
        {"office_laser", PrintDestination::Kind::CupsQueue},
        {"office_laser/duplex", PrintDestination::Kind::CupsQueue},
        {"report.pdf.bak", PrintDestination::Kind::CupsQueue},
        {"pdf", PrintDestination::Kind::CupsQueue},
    };
    for (const SettingCase& c : cases) {
        ScopedEnv env("OSTRIVAN_PRINTER", c.value);
        const PrintDestination d = resolvePrintDestination();
        EXPECT_EQ(d.kind, c.kind) << c.value;
        // The name must come back exactly as set, with its letter case and non-ASCII characters
        // kept.
        EXPECT_EQ(d.name, QString::fromUtf8(c.value));
        EXPECT_TRUE(d.fromEnvironment) << c.value;
    }
}

TEST_F(PrintDestinationTest, UnsetOrEmptySettingTakesTheCupsDefault) {
    // The null entry leaves the variable untouched, so it covers the unset case only if the test
    // process was started without OSTRIVAN_PRINTER. The cast gives both list entries one type,
    // which the loop needs.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        // Declared outside the `if` so that the empty setting is still in place when the
        // destination is resolved.
        std::optional<ScopedEnv> env;
        if (value) env.emplace("OSTRIVAN_PRINTER", value);
        const PrintDestination d = resolvePrintDestination();
        EXPECT_EQ(d.kind, PrintDestination::Kind::CupsQueue);
        EXPECT_EQ(d.name, cups.queue);
        EXPECT_FALSE(d.fromEnvironment);
    }
}

TEST_F(PrintDestinationTest, DefaultFollowsLpdestAsLibcupsDoes) {
    ScopedEnv env("LPDEST", cups.otherQueue.toUtf8());
    EXPECT_EQ(resolvePrintDestination().name, cups.otherQueue);
}

TEST_F(PrintDestinationTest, NoDefaultPrinterIsAnErrorThatSaysHowToSetOne) {
    CupsTestServer::useServer(cups.emptyServer);
    try {
        resolvePrintDestination();
        FAIL() << "a machine without printers must not resolve to a destination";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("没有设置打印机"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("OSTRIVAN_PRINTER"))) << e.what();
        // The message must also name the server that was asked.
        EXPECT_TRUE(e.message().contains(cups.emptyServer)) << e.what();
    }
    // The setting alone is enough on such a machine.
    ScopedEnv env("OSTRIVAN_PRINTER", "/tmp/out.pdf");
    EXPECT_EQ(resolvePrintDestination().kind, PrintDestination::Kind::PdfFile);
}

TEST_F(PrintDestinationTest, MissingServerIsAnErrorNamingIt) {
    // libcups takes a server name starting with a slash as a domain socket path, so no host lookup
    // is involved.
    CupsTestServer::useServer(QStringLiteral("/nonexistent.sock"));
    try {
        resolvePrintDestination();
        FAIL() << "no server, no destination";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("无法连接 CUPS 打印服务器 /nonexistent.sock")))
            << e.what();
    }
}

TEST_F(PrintDestinationTest, DescriptionNamesQueueAndServerOrFile) {
    const QString queue =
        describeDestination({PrintDestination::Kind::CupsQueue, QStringLiteral("lab"), true});
    // The destination passed in holds no server, so the expected name is the one selected in
    // SetUp.
    EXPECT_TRUE(queue.contains(QStringLiteral("lab")) && queue.contains(cups.server)) << queue.toStdString();
    const QString file =
        describeDestination({PrintDestination::Kind::PdfFile, QStringLiteral("/tmp/a.pdf"), true});
    EXPECT_TRUE(file.contains(QStringLiteral("/tmp/a.pdf"))) << file.toStdString();
}

}  // namespace
}  // namespace ostrivan::delivery
