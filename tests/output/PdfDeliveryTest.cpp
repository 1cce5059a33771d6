/*
 * Drives PDF delivery end to end, to a private CUPS server and to plain files, and checks what
 * comes out at the far end. Each successful print resolves a destination from OSTRIVAN_PRINTER,
 * hands it a generated PDF, waits for the job and then inspects the file the queue wrote: page
 * count, page size and job title. The failure tests expect an Error whose message names the queue,
 * server or path involved. The chosen server and the answer timeout outlive a single delivery, so
 * tests that change them put them back before printing again, and prints to the queues run under a
 * QueueLock.
 */
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "CupsTestServer.h"
#include "TestPdf.h"
#include "TestSupport.h"
#include "app/Error.h"
#include "output/CupsConnection.h"
#include "output/PdfDelivery.h"

namespace ostrivan::output {
namespace {

using test::CupsTestServer;
using test::ScopedEnv;

const QString kTitle = QStringLiteral("维修派工单 12");

// The dispatch list's 210 x 160 mm in PostScript points.
constexpr double kWidthPt = 210 / 25.4 * 72;   // 595.28
constexpr double kHeightPt = 160 / 25.4 * 72;  // 453.54

class PdfDeliveryTest : public ::testing::Test {
protected:
    // Runs before each test, so a test that pointed the client at a broken server does not pass
    // that on to the next. The fatal assertion here keeps the test body from running when there is
    // no server.
    void SetUp() override {
        ASSERT_TRUE(cups.running()) << "private CUPS server not running (ctest starts it: fixture cups)";
        CupsTestServer::useServer(cups.server);
    }

    // Prints through the resolved destination and waits until CUPS has finished the job.
    void printAndWait(const QString& expectQueue, const QString& output, int pages) {
        // A file left by an earlier print would satisfy the existence check below even if this job
        // wrote nothing.
        QFile::remove(output);
        QStringList texts;
        for (int i = 1; i <= pages; ++i) texts << QStringLiteral("Page %1").arg(i);
        // The environment is read here, so a caller that wants a particular queue must set
        // OSTRIVAN_PRINTER before calling. The name check stops the helper before anything is sent
        // to a wrong queue.
        const PrintDestination d = resolvePrintDestination();
        ASSERT_EQ(d.name, expectQueue);
        const int job = deliverPdf(d, test::makeTestPdf(texts), kTitle, test::kDispatchPageMm);
        // A queue delivery returns a positive job id, which the wait needs; a delivery to a file
        // returns 0.
        ASSERT_GT(job, 0);
        // The output may be looked at only after the job has completed, since delivery returns
        // with a job id and not with a finished file.
        ASSERT_EQ(CupsTestServer::waitForJob(expectQueue, job), IPP_JSTATE_COMPLETED);
        EXPECT_EQ(CupsTestServer::jobTitle(expectQueue, job), kTitle);
        ASSERT_TRUE(QFile::exists(output)) << output.toStdString();
        EXPECT_EQ(test::pdfInfo(output, QStringLiteral("Pages")), QString::number(pages));
        double width = 0, height = 0;
        ASSERT_TRUE(test::pdfPageSizePoints(output, &width, &height));
        // Not A4 (595 x 842): the custom size reached the printer.
        EXPECT_NEAR(width, kWidthPt, 0.5);
        // The height is what tells the sizes apart: A4 is also 210 mm wide, so its 595 points
        // would pass the width check, while its 842 points lie far outside 453.04 to 454.04.
        EXPECT_NEAR(height, kHeightPt, 0.5);
    }

    CupsTestServer cups;
};

TEST_F(PdfDeliveryTest, DefaultQueuePrintsCustom210x160PagesUnderTheJobTitle) {
    // Held to the end of the test, because the output file is read again after the print.
    test::QueueLock lock(cups.lock);
    printAndWait(cups.queue, cups.output, 2);
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {cups.output, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("Page 1")) && printed.contains(QStringLiteral("Page 2")))
        << printed.toStdString();
    const QString pageLog = QString::fromUtf8(test::readFile(cups.pageLog));
    EXPECT_TRUE(pageLog.contains(kTitle)) << pageLog.toStdString();
}

TEST_F(PdfDeliveryTest, OstrivanPrinterPicksTheNamedQueue) {
    test::QueueLock lock(cups.lock);  // the second queue's output is shared with other test programs too
    ScopedEnv env("OSTRIVAN_PRINTER", cups.otherQueue.toUtf8());
    printAndWait(cups.otherQueue, cups.otherOutput, 1);
}

struct FailureCase {
    const char* what;
    QString server;
    QString queue;
    QStringList expected;  // every fragment must be in the message
};

// Each case goes through the same delivery call and differs only in server and queue. The last one
// leaves the client on a socket that does not exist, so the closing print also shows that a failed
// connection does not stick.
TEST_F(PdfDeliveryTest, FailuresNameTheQueueOrServer) {
    const FailureCase cases[] = {
        {"rejecting queue",
         cups.server,
         cups.rejectingQueue,
         {cups.rejectingQueue, QStringLiteral("不接受打印作业"), QStringLiteral("rejects every job")}},
        {"queue that asks for a password",
         cups.server,
         cups.securedQueue,
         {cups.securedQueue, QStringLiteral("要求登录后才能打印"), cups.server}},
        {"unknown queue",
         cups.server,
         QStringLiteral("ostrivan_no_such_queue"),
         {QStringLiteral("ostrivan_no_such_queue"), QStringLiteral("不存在"), cups.server}},
        {"no server",
         QStringLiteral("/nonexistent.sock"),
         cups.queue,
         {QStringLiteral("无法连接 CUPS 打印服务器 /nonexistent.sock")}},
    };
    const QByteArray bytes = test::makeTestPdf({QStringLiteral("Page 1")});
    for (const FailureCase& c : cases) {
        CupsTestServer::useServer(c.server);
        try {
            // The destination is built by hand, so OSTRIVAN_PRINTER has no part in which queue is
            // tried.
            deliverPdf({PrintDestination::Kind::CupsQueue, c.queue, true}, bytes, kTitle,
                       test::kDispatchPageMm);
            // Not fatal, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": reported as printed";
        } catch (const Error& e) {
            for (const QString& fragment : c.expected)
                EXPECT_TRUE(e.message().contains(fragment)) << c.what << ": " << e.what();
        }
    }
    // The next print works after all those failures.
    test::QueueLock lock(cups.lock);
    CupsTestServer::useServer(cups.server);
    ScopedEnv env("OSTRIVAN_PRINTER", cups.otherQueue.toUtf8());
    printAndWait(cups.otherQueue, cups.otherOutput, 1);
}

// A server that takes the connection and then says nothing: the socket listens, nobody accepts.
class SilentServer {
public:
    explicit SilentServer(const QString& path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        qstrncpy(address.sun_path, name.constData(), sizeof address.sun_path);
        // The chain stops at the first step that fails. Once listen succeeds, the kernel completes
        // connections into the backlog by itself, so a client connects and can send, but no reply
        // ever comes.
        listening_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     listen(fd_, 128) == 0;  // room for every connection libcups makes
    }
    ~SilentServer() {
        // Closing a Unix socket does not remove its name from the file system, hence the separate
        // remove.
        if (fd_ >= 0) close(fd_);
        QFile::remove(path_);
    }
    bool listening() const { return listening_; }

private:
    QString path_;
    int fd_ = -1;
    bool listening_ = false;
};

TEST_F(PdfDeliveryTest, ServerThatStopsAnsweringIsGivenUpOn) {
    QTemporaryDir dir;
    const QString socketPath = dir.filePath(QStringLiteral("silent.sock"));
    // Declared after the directory and so destroyed before it: the socket file is gone by the time
    // the directory is cleaned up.
    SilentServer silent(socketPath);
    ASSERT_TRUE(silent.listening());
    // The timeout is a static setting shared by later deliveries, so the old value is kept and put
    // back after the loop.
    const double usual = CupsConnection::answerTimeout();
    CupsConnection::setAnswerTimeout(1.0);
    CupsTestServer::useServer(socketPath);
    const QByteArray bytes = test::makeTestPdf({QStringLiteral("Page 1")});
    for (const char* setting : {"", "ostrivan_pdf"}) {
        ScopedEnv env("OSTRIVAN_PRINTER", setting);
        try {
            // Resolving stays inside the try, so an Error counts whether it comes from looking up
            // the printer or from sending the job.
            deliverPdf(resolvePrintDestination(), bytes, kTitle, test::kDispatchPageMm);
            ADD_FAILURE() << "printer '" << setting << "': reported as printed";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(socketPath)) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("没有应答"))) << e.what();
        }
    }
    CupsConnection::setAnswerTimeout(usual);
    // The real server prints again afterwards.
    test::QueueLock lock(cups.lock);
    CupsTestServer::useServer(cups.server);
    ScopedEnv env("OSTRIVAN_PRINTER", cups.otherQueue.toUtf8());
    printAndWait(cups.otherQueue, cups.otherOutput, 1);
}

TEST_F(PdfDeliveryTest, PdfFileSettingWritesTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("派工单 out.pdf"));
    test::writeFile(path, "old content");
    ScopedEnv env("OSTRIVAN_PRINTER", path.toUtf8());
    const QByteArray pdf = test::makeTestPdf({QStringLiteral("Page 1"), QStringLiteral("Page 2")});
    EXPECT_EQ(deliverPdf(resolvePrintDestination(), pdf, kTitle, test::kDispatchPageMm), 0);
    EXPECT_EQ(test::readFile(path), pdf);
    // The target must be the only file left, so a temporary file forgotten beside it would fail
    // the test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("派工单 out.pdf")});
    double width = 0, height = 0;
    ASSERT_TRUE(test::pdfPageSizePoints(path, &width, &height));
    EXPECT_NEAR(width, kWidthPt, 0.5);
    EXPECT_NEAR(height, kHeightPt, 0.5);
}

// The three paths fail for different reasons: the parent directory is missing, a directory already
// has the name, and the file system refuses new files.
TEST_F(PdfDeliveryTest, UnwritablePdfPathIsAnErrorAndLeavesNoFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.pdf")));
    const QString paths[] = {
        dir.filePath(QStringLiteral("missing/out.pdf")), dir.filePath(QStringLiteral("taken.pdf")),
        QStringLiteral("/proc/ostrivan-test.pdf"),  // no one may create files here, not even root
    };
    const QByteArray pdf = test::makeTestPdf({QStringLiteral("Page 1")});
    for (const QString& path : paths) {
        try {
            deliverPdf({PrintDestination::Kind::PdfFile, path, true}, pdf, kTitle, test::kDispatchPageMm);
            ADD_FAILURE() << path.toStdString() << ": reported as written";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(path)) << e.what();
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"taken.pdf"});
    // The directory in the way must survive and stay empty, so nothing was written into it
    // instead.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("taken.pdf"))).isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/ostrivan-test.pdf")));
}

TEST_F(PdfDeliveryTest, EmptyPdfIsNotReportedAsPrinted) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    EXPECT_THROW(deliverPdf({PrintDestination::Kind::PdfFile, path, true}, {}, kTitle, test::kDispatchPageMm),
                 Error);
    // The refusal must leave no empty file behind at the target path.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_THROW(
        deliverPdf({PrintDestination::Kind::CupsQueue, cups.queue, false}, {}, kTitle, test::kDispatchPageMm),
        Error);
}

}  // namespace
}  // namespace ostrivan::output
