// SPDX-License-Identifier: Apache-2.0
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CupsTestServer.h"
#include "TestPdf.h"
#include "TestSupport.h"
#include "app/Error.h"
#include "delivery/CupsConnection.h"
#include "delivery/PdfDelivery.h"

namespace ostrivan::delivery {
namespace {

using test::CupsTestServer;
using test::ScopedEnv;

// Sends generated PDFs through deliverPdf to real CUPS queues, to a socket that never answers and
// to paths on disk, then checks the result from outside: job state and attributes over IPP,
// pdfinfo on the output, or the files left in a folder. A positive return is a job number, 0 means
// a file was written, and failures arrive as Error, whose message is searched for the target and
// the cause. Most tests choose the target through OSTRIVAN_PRINTER and resolvePrintDestination;
// the others build the destination by hand. Environment and timeout changes sit in scoped objects,
// and a QueueLock is taken before printing to a shared output.
const QString kTitle = QStringLiteral("维修派工单 12");

// The dispatch list's 210 x 160 mm in PostScript points.
constexpr double kWidthPt = 210 / 25.4 * 72;   // 595.28
constexpr double kHeightPt = 160 / 25.4 * 72;  // 453.54

class PdfDeliveryTest : public ::testing::Test {
protected:
    // Runs before each test, and a failed ASSERT here keeps the test body from running. The server
    // is set anew because an earlier test may have left libcups on another socket; the same call
    // clears OSTRIVAN_PRINTER, so a test starts from the default queue.
    void SetUp() override {
        ASSERT_TRUE(cups.running()) << "private CUPS server not running (ctest starts it: fixture cups)";
        CupsTestServer::useServer(cups.server);
    }

    // Prints through the resolved destination and waits until CUPS has finished the job.
    void printAndWait(const QString& expectQueue, const QString& output, int pages) {
        // The caller must hold the QueueLock by now. A file left by an earlier job would otherwise
        // satisfy the checks below even if this job wrote nothing.
        QFile::remove(output);
        QStringList texts;
        for (int i = 1; i <= pages; ++i) texts << QStringLiteral("Page %1").arg(i);
        const PrintDestination d = resolvePrintDestination();
        // A failed ASSERT leaves this helper only; the calling test goes on with its next
        // statement.
        ASSERT_EQ(d.name, expectQueue);
        const int job = deliverPdf(d, test::makeTestPdf(texts), kTitle, test::kDispatchPageMm);
        ASSERT_GT(job, 0);
        // The output is looked at only once the job is over, since before that the file may be
        // absent or half written.
        ASSERT_EQ(CupsTestServer::waitForJob(expectQueue, job), IPP_JSTATE_COMPLETED);
        EXPECT_EQ(CupsTestServer::jobTitle(expectQueue, job), kTitle);
        ASSERT_TRUE(QFile::exists(output)) << output.toStdString();
        EXPECT_EQ(test::pdfInfo(output, QStringLiteral("Pages")), QString::number(pages));
        double width = 0, height = 0;
        ASSERT_TRUE(test::pdfPageSizePoints(output, &width, &height));
        // Not A4 (595 x 842): the custom size reached the printer.
        EXPECT_NEAR(width, kWidthPt, 0.5);
        // A4 is 210 mm wide as well, so the width cannot tell the two apart; only the height does,
        // 453.54 points against about 842.
        EXPECT_NEAR(height, kHeightPt, 0.5);
    }

    CupsTestServer cups;
};

TEST_F(PdfDeliveryTest, DefaultQueuePrintsCustom210x160PagesUnderTheJobTitle) {
    test::QueueLock lock(cups.lock);
    printAndWait(cups.queue, cups.output, 2);
    QProcess text;
    // With "-" as its output name pdftotext writes to standard output. The page count is checked
    // already; this shows that the content of both pages came through.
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
    // SetUp cleared this variable, so it alone moves the job from the default queue to the second
    // one. It is restored when the test ends.
    ScopedEnv env("OSTRIVAN_PRINTER", cups.otherQueue.toUtf8());
    printAndWait(cups.otherQueue, cups.otherOutput, 1);
}

// The job's attributes as CUPS keeps them (name -> values joined by ','), read over IPP.
std::map<std::string, std::string> jobAttributes(int jobId) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[256];
    // The host in the URI only fills the form: the request goes over the current thread's
    // CUPS_HTTP_DEFAULT connection. Job 12 is addressed by the path /jobs/12.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    // cupsDoRequest frees the request itself, so only the response is deleted below. Without a
    // response the loop has nothing to walk and the map stays empty.
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    std::map<std::string, std::string> attributes;
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        // Attribute groups are divided by separators that have no name; a null name cannot become
        // a std::string key.
        if (!ippGetName(a)) continue;
        char value[1024];
        // Values that do not fit the buffer are cut to 1023 bytes. A name that occurs twice keeps
        // the value met last.
        ippAttributeString(a, value, sizeof value);
        attributes[ippGetName(a)] = value;
    }
    ippDelete(response);
    return attributes;
}

// A queue saved with duplex and 2 copies (the system's lpoptions) and a tray (the user's, over
// the system's A4): the job gets them as lp's does, but keeps the layout's page size.
TEST_F(PdfDeliveryTest, QueueSavedOptionsApplyAsToLpButNotThePageSize) {
    test::QueueLock lock(cups.lock);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray queue = cups.otherQueue.toUtf8();
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("root")) && QDir(dir.path()).mkpath(QStringLiteral("home/.cups")));
    auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        // The size check catches a short write, and the file is flushed and closed as the lambda
        // returns, so libcups and lp find it complete.
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    ASSERT_TRUE(write(dir.filePath(QStringLiteral("root/lpoptions")),
                      "Dest " + queue + " sides=two-sided-long-edge copies=2 media=iso_a4_210x297mm\n"));
    ASSERT_TRUE(write(dir.filePath(QStringLiteral("home/.cups/lpoptions")), "Dest " + queue + " InputSlot=Tray2\n"));
    // libcups reads CUPS_SERVERROOT and HOME once per thread: a thread of its own sees them.
    const ScopedEnv root("CUPS_SERVERROOT", dir.filePath(QStringLiteral("root")).toUtf8());
    const ScopedEnv home("HOME", dir.filePath(QStringLiteral("home")).toUtf8());
    const ScopedEnv printer("OSTRIVAN_PRINTER", queue);
    int ours = 0;
    std::string failure;
    // The lambda writes to locals by reference, which holds because the thread is joined in the
    // same statement.
    std::thread([&] {
        try {
            ours = deliverPdf(resolvePrintDestination(), test::makeTestPdf({QStringLiteral("Page 1")}), kTitle,
                              test::kDispatchPageMm);
        } catch (const Error& e) {
            // An exception that left the thread's function would end the whole test program, so
            // the message is carried out in a string and shown by the assertion after the join.
            failure = e.message().toStdString();
        }
    }).join();
    ASSERT_GT(ours, 0) << failure;
    ASSERT_EQ(CupsTestServer::waitForJob(cups.otherQueue, ours), IPP_JSTATE_COMPLETED);
    const auto job = jobAttributes(ours);

    // lp, with the same settings, on the same queue.
    const QString pdf = dir.filePath(QStringLiteral("lp.pdf"));
    ASSERT_TRUE(write(pdf, test::makeTestPdf({QStringLiteral("Page 1")})));
    QProcess lp;
    // lp is a child process and inherits the environment set above, CUPS_SERVER included, so it
    // reads the same two lpoptions files and talks to the same server.
    lp.start(QStringLiteral("lp"), {QStringLiteral("-d"), cups.otherQueue, pdf});
    ASSERT_TRUE(lp.waitForFinished(30000));
    const QString said = QString::fromUtf8(lp.readAllStandardOutput());
    // lp answers in the form "request id is queue-12 (1 file(s))". The part after the last "-" is
    // "12 (1 file(s))", and its first word gives 12; a "-" inside the queue's name does no harm.
    const int lpJob = said.section(u'-', -1).section(u' ', 0, 0).toInt();
    ASSERT_GT(lpJob, 0) << said.toStdString() << lp.readAllStandardError().toStdString();
    ASSERT_EQ(CupsTestServer::waitForJob(cups.otherQueue, lpJob), IPP_JSTATE_COMPLETED);
    const auto lpAttributes = jobAttributes(lpJob);

    // What lp sent is the yardstick. It must have each option, while one missing from our job is
    // compared as "(none)", so the failure shows both sides instead of an exception from at().
    for (const char* name : {"sides", "copies", "InputSlot"}) {
        ASSERT_TRUE(lpAttributes.count(name)) << name;
        EXPECT_EQ(job.count(name) ? job.at(name) : std::string("(none)"), lpAttributes.at(name)) << name;
    }
    // The fixed values are checked as well, because the comparison with lp would also hold if both
    // jobs carried the same wrong values.
    EXPECT_EQ(job.at("sides"), "two-sided-long-edge");
    EXPECT_EQ(job.at("copies"), "2");
    EXPECT_EQ(job.at("InputSlot"), "Tray2");
    // The page size is where the two jobs must differ: lp follows the saved A4, while our job
    // names the layout's own size.
    EXPECT_EQ(lpAttributes.at("media"), "iso_a4_210x297mm");
    EXPECT_EQ(job.at("media"), customMediaName(test::kDispatchPageMm).toStdString());
    // None of the queue's own attributes that come with its saved options went into the job.
    for (const auto& [name, value] : job)
        EXPECT_NE(name.rfind("printer-state", 0), 0u) << name << "=" << value;
}

// One delivery that has to fail: where it is sent, and what the Error must say about it. `what`
// only labels the test's own messages.
struct FailureCase {
    const char* what;
    QString server;
    QString queue;
    QStringList expected;  // every fragment must be in the message, before CUPS's own answer
    bool cupsAnswers;      // the message ends with CUPS's text, marked as CUPS's
};

TEST_F(PdfDeliveryTest, FailuresNameTheQueueOrServer) {
    const FailureCase cases[] = {
        {"rejecting queue",
         cups.server,
         cups.rejectingQueue,
         {cups.rejectingQueue, QStringLiteral("不接受打印作业"), QStringLiteral("rejects every job")},
         false},
        {"stopped queue",
         cups.server,
         cups.stoppedQueue,
         {cups.stoppedQueue, QStringLiteral("已停止"), QStringLiteral("stopped for maintenance"), cups.server},
         false},
        {"queue that asks for a password",
         cups.server,
         cups.securedQueue,
         {cups.securedQueue, QStringLiteral("要求登录后才能打印"), cups.server},
         true},
        {"unknown queue",
         cups.server,
         QStringLiteral("ostrivan_no_such_queue"),
         {QStringLiteral("ostrivan_no_such_queue"), QStringLiteral("不存在"), cups.server},
         true},
        {"no server",
         QStringLiteral("/nonexistent.sock"),
         cups.queue,
         {QStringLiteral("无法连接 CUPS 打印服务器 /nonexistent.sock"), QStringLiteral("套接字文件不存在")},
         true},
    };
    const QByteArray bytes = test::makeTestPdf({QStringLiteral("Page 1")});
    for (const FailureCase& c : cases) {
        // Set for each case, since the last one points libcups at a socket that does not exist.
        CupsTestServer::useServer(c.server);
        try {
            // The destination is built by hand, not resolved, so that an unusable queue reaches
            // deliverPdf and the message under test is the one from there.
            deliverPdf({PrintDestination::Kind::CupsQueue, c.queue, true}, bytes, kTitle,
                       test::kDispatchPageMm);
            ADD_FAILURE() << c.what << ": reported as printed";
        } catch (const Error& e) {
            // The reason in Chinese first; CUPS's own (English) text only after it, said to be CUPS's.
            const QString marker = QStringLiteral("。CUPS 的答复:");
            const qsizetype answer = e.message().lastIndexOf(marker);
            // lastIndexOf gives -1 without the marker, so this checks both ways: the rejecting and
            // the stopped queue must not quote CUPS, the other three cases must.
            EXPECT_EQ(answer >= 0, c.cupsAnswers) << c.what << ": " << e.what();
            if (answer >= 0) {
                // Some text has to follow the marker; a message that announces an answer and then
                // gives none fails here.
                EXPECT_GT(e.message().size(), answer + marker.size()) << c.what << ": " << e.what();
            }
            for (const QString& fragment : c.expected) {
                const qsizetype at = e.message().indexOf(fragment);
                EXPECT_GE(at, 0) << c.what << ": " << e.what();
                if (answer >= 0) {
                    // Needs the check above beside it: a missing fragment has position -1, which
                    // also lies before the answer and would pass here.
                    EXPECT_LT(at, answer) << c.what << ": " << e.what();
                }
            }
        }
    }
    // Nothing was left waiting on the stopped queue.
    CupsTestServer::useServer(cups.server);
    // Finished and canceled jobs count too, so 0 means that no job was kept for this queue at all,
    // not just that none is waiting.
    EXPECT_EQ(CupsTestServer::jobCount(cups.stoppedQueue), 0);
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
        // sun_path has room for 108 bytes on Linux, the closing zero included, and a longer path
        // would be cut, so the socket has to lie in a folder with a short name.
        qstrncpy(address.sun_path, name.constData(), sizeof address.sun_path);
        // The kernel completes connections into the backlog without accept(), so libcups can
        // connect and send its request, and then waits for an answer that never comes.
        listening_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     listen(fd_, 128) == 0;  // room for every connection libcups makes
    }
    ~SilentServer() {
        if (fd_ >= 0) close(fd_);
        // Closing a Unix socket leaves its name in the file system, so the name is removed
        // separately.
        QFile::remove(path_);
    }
    bool listening() const { return listening_; }

private:
    QString path_;
    int fd_ = -1;
    bool listening_ = false;
};

// The answer timeout for one scope, the usual one back afterwards (also when an assertion ends the
// test early).
class ScopedAnswerTimeout {
public:
    // The usual value is read in the initializer, before the body replaces it; the other order
    // would save the short timeout as the one to restore.
    explicit ScopedAnswerTimeout(double seconds) : usual_(CupsConnection::answerTimeout()) {
        CupsConnection::setAnswerTimeout(seconds);
    }
    ~ScopedAnswerTimeout() { CupsConnection::setAnswerTimeout(usual_); }
    // A copy would restore the usual timeout at its own end, while the scope of the first object
    // may still be running.
    ScopedAnswerTimeout(const ScopedAnswerTimeout&) = delete;
    ScopedAnswerTimeout& operator=(const ScopedAnswerTimeout&) = delete;

private:
    double usual_;
};

TEST_F(PdfDeliveryTest, ServerThatStopsAnsweringIsGivenUpOn) {
    QTemporaryDir dir;
    const QString socketPath = dir.filePath(QStringLiteral("silent.sock"));
    SilentServer silent(socketPath);
    ASSERT_TRUE(silent.listening());
    const double usual = CupsConnection::answerTimeout();
    {
        constexpr double kTimeout = 1.0;
        ScopedAnswerTimeout shorter(kTimeout);
        CupsTestServer::useServer(socketPath);
        const QByteArray bytes = test::makeTestPdf({QStringLiteral("Page 1")});
        for (const char* setting : {"", "ostrivan_pdf"}) {
            SCOPED_TRACE(setting);
            ScopedEnv env("OSTRIVAN_PRINTER", setting);
            QElapsedTimer clock;
            clock.start();
            try {
                // Resolving stands inside the try together with the delivery, so an Error from
                // either counts and the clock covers both.
                deliverPdf(resolvePrintDestination(), bytes, kTitle, test::kDispatchPageMm);
                ADD_FAILURE() << "printer '" << setting << "': reported as printed";
            } catch (const Error& e) {
                EXPECT_TRUE(e.message().contains(socketPath)) << e.what();
                EXPECT_TRUE(e.message().contains(QStringLiteral("没有应答"))) << e.what();
            }
            // libcups waits out the timeout twice before it gives up; the usual 10 s would take 20.
            const qint64 waited = clock.elapsed();
            // With a timeout of 1 s the expected wait is about 2 s. The bounds are 1000 ms and 3 *
            // 2 * 1000 = 6000 ms: room for a slow machine, yet far below the 20 s of the usual
            // setting.
            EXPECT_GE(waited, kTimeout * 1000) << "gave up before the server had its time";
            EXPECT_LT(waited, 3 * 2 * kTimeout * 1000) << "waited longer than the answer timeout";
        }
    }
    // The inner scope is closed by now, so this shows that the timeout was put back before the
    // real server is used again.
    EXPECT_EQ(CupsConnection::answerTimeout(), usual);
    // The real server prints again afterwards.
    test::QueueLock lock(cups.lock);
    CupsTestServer::useServer(cups.server);
    ScopedEnv env("OSTRIVAN_PRINTER", cups.otherQueue.toUtf8());
    printAndWait(cups.otherQueue, cups.otherOutput, 1);
}

TEST_F(PdfDeliveryTest, PdfFileSettingWritesTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("派工单 out.pdf"));
    // An older file is put there first, so the test covers replacing a file and not only creating
    // one.
    test::writeFile(path, "old content");
    ScopedEnv env("OSTRIVAN_PRINTER", path.toUtf8());
    const QByteArray pdf = test::makeTestPdf({QStringLiteral("Page 1"), QStringLiteral("Page 2")});
    // 0 is the result for a file, as there is no job to number.
    EXPECT_EQ(deliverPdf(resolvePrintDestination(), pdf, kTitle, test::kDispatchPageMm), 0);
    EXPECT_EQ(test::readFile(path), pdf);
    // The full listing catches a temporary file left beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("派工单 out.pdf")});
    double width = 0, height = 0;
    ASSERT_TRUE(test::pdfPageSizePoints(path, &width, &height));
    EXPECT_NEAR(width, kWidthPt, 0.5);
    EXPECT_NEAR(height, kHeightPt, 0.5);
}

TEST_F(PdfDeliveryTest, UnwritablePdfPathIsAnErrorAndLeavesNoFile) {
    QTemporaryDir dir;
    // A folder under the target's own name: neither opening it for writing nor renaming a file
    // over it can work, not even for root.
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
    // Only the folder made above may be there: the delivery must neither create "missing" nor
    // leave a partly written file next to the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"taken.pdf"});
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("taken.pdf"))).isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/ostrivan-test.pdf")));
}

// What a path is, following links: "fifo", "char 1:7", "file", "" (nothing there).
std::string kindOf(const QString& path) {
    struct stat st {};
    // stat() does not open the path; opening a FIFO could block until its other end is opened too.
    // Any failure counts as nothing there, a dangling link included.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return "";
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISCHR(st.st_mode)) return "char " + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    if (S_ISREG(st.st_mode)) return "file";
    return "other";
}

TEST_F(PdfDeliveryTest, TargetThatIsNoPlainFileIsAnErrorAndLeftAsItIs) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe.pdf"));
    const QString linkToFifo = dir.filePath(QStringLiteral("to-pipe.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));
    // Our own node like /dev/full: only root may make one.
    const QString device = dir.filePath(QStringLiteral("full.pdf"));
    const QString linkToDevice = dir.filePath(QStringLiteral("to-full.pdf"));
    // Without the right to make device nodes this fails, and the test goes on with the FIFO cases
    // alone.
    const bool haveDevice = ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    // errno is read straight after mknod, before a later call can overwrite it; the text is shown
    // when the test is skipped.
    const std::string noDevice = haveDevice ? std::string() : std::strerror(errno);
    if (haveDevice) {
        ASSERT_TRUE(QFile::link(device, linkToDevice));
    }
    struct Case {
        QString path;
        std::string kind;
        QString expected;
    };
    std::vector<Case> cases = {
        {fifo, "fifo", QStringLiteral("命名管道")},
        {linkToFifo, "fifo", QStringLiteral("符号链接")},
    };
    // A link's message must call it a link, while its kind is that of its target, since kindOf
    // follows links.
    if (haveDevice) {
        cases.push_back({device, "char 1:7", QStringLiteral("字符设备")});
        cases.push_back({linkToDevice, "char 1:7", QStringLiteral("符号链接")});
    }
    const QByteArray pdf = test::makeTestPdf({QStringLiteral("Page 1")});
    for (const Case& c : cases) {
        ScopedEnv env("OSTRIVAN_PRINTER", c.path.toUtf8());
        try {
            deliverPdf(resolvePrintDestination(), pdf, kTitle, test::kDispatchPageMm);
            ADD_FAILURE() << c.path.toStdString() << ": reported as written";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(c.path)) << e.what();
            EXPECT_TRUE(e.message().contains(c.expected)) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("不是普通文件"))) << e.what();
        }
        // Shows that the target was not replaced: a new file renamed over the FIFO would read as
        // "file" here.
        EXPECT_EQ(kindOf(c.path), c.kind) << c.path.toStdString();
    }
    EXPECT_EQ(QFileInfo(linkToFifo).symLinkTarget(), fifo);
    // Each case is one entry in the folder, so 2 are expected without the device and 4 with it; a
    // visible leftover would raise the count. QDir lists FIFOs and device files only when
    // QDir::System is given.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::System | QDir::AllEntries | QDir::NoDotAndDotDot).size(),
              int(cases.size()));
    if (!haveDevice)
        GTEST_SKIP() << "the FIFO cases passed; the device cases need a device node, which cannot be made here ("
                     << noDevice << "; only root can)";
    // Reached only when the device could be made, because GTEST_SKIP returns from the test.
    EXPECT_EQ(QFileInfo(linkToDevice).symLinkTarget(), device);
}

TEST_F(PdfDeliveryTest, LinkToAPlainFileWritesThatFileAndStaysALink) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("real.pdf"));
    const QString link = dir.filePath(QStringLiteral("派工单.pdf"));
    test::writeFile(target, "old content");
    ASSERT_TRUE(QFile::link(target, link));
    const QByteArray pdf = test::makeTestPdf({QStringLiteral("Page 1")});
    EXPECT_EQ(deliverPdf({PrintDestination::Kind::PdfFile, link, true}, pdf, kTitle, test::kDispatchPageMm), 0);
    EXPECT_EQ(test::readFile(target), pdf);
    // Renaming a finished file over the link's own path would put a plain file in the link's
    // place; the delivery has to write to where the link leads.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
}

// A tmpfs of a few pages, mounted for one test and unmounted afterwards.
class SmallDisk {
public:
    explicit SmallDisk(const QString& folder) : folder_(QFile::encodeName(folder)) {
        // A failed mount is kept as text and not reported as an error, so the test can skip itself
        // and say why.
        mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", 0, "size=16k") == 0;
        if (!mounted_) failure_ = std::strerror(errno);
    }
    ~SmallDisk() {
        // MNT_DETACH takes the mount out of the folder tree at once, even if a file on it is still
        // open.
        if (mounted_) ::umount2(folder_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& failure() const { return failure_; }

private:
    QByteArray folder_;
    bool mounted_ = false;
    std::string failure_;
};

TEST_F(PdfDeliveryTest, FullDiskNamesTheCauseAndKeepsTheEarlierFile) {
    QTemporaryDir dir;
    // Declared after `dir` and so destroyed before it: the disk is unmounted first, and
    // QTemporaryDir can then remove a folder that is no longer a mount point.
    const SmallDisk disk(dir.path());
    if (!disk.mounted())
        GTEST_SKIP() << "a full disk needs a small tmpfs, which cannot be mounted here (" << disk.failure()
                     << "; only root can)";
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    const QByteArray earlier = test::makeTestPdf({QStringLiteral("Earlier")});
    test::writeFile(path, earlier);
    QStringList pages;
    // The text alone comes to 9 pages of 7 * 40 = 280 characters and 31 of 8 * 40 = 320, 12440 in
    // all; the PDF's own structure has to add the rest.
    for (int i = 1; i <= 40; ++i) pages << QStringLiteral("Page %1 ").arg(i).repeated(40);
    const QByteArray pdf = test::makeTestPdf(pages);
    // More than 16384 bytes cannot fit even on the empty disk, so the write must fail however
    // little room the earlier file takes.
    ASSERT_GT(pdf.size(), 16 * 1024);
    try {
        deliverPdf({PrintDestination::Kind::PdfFile, path, true}, pdf, kTitle, test::kDispatchPageMm);
        ADD_FAILURE() << "reported as written on a full disk";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("磁盘空间已满"))) << e.what();
    }
    // A delivery that emptied the target before writing would have lost the earlier PDF at this
    // point.
    EXPECT_EQ(test::readFile(path), earlier);
    // Hidden entries are listed too, so a temporary file with a leading dot would be noticed; on a
    // full disk it would also keep holding the space.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("out.pdf")});
}

TEST_F(PdfDeliveryTest, EmptyPdfIsNotReportedAsPrinted) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    // The refusal has to come before the target is opened, or an empty out.pdf would remain. The
    // queue below must refuse the same input, and as no job is expected there, no QueueLock is
    // taken.
    EXPECT_THROW(deliverPdf({PrintDestination::Kind::PdfFile, path, true}, {}, kTitle, test::kDispatchPageMm),
                 Error);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_THROW(
        deliverPdf({PrintDestination::Kind::CupsQueue, cups.queue, false}, {}, kTitle, test::kDispatchPageMm),
        Error);
}

}  // namespace
}  // namespace ostrivan::delivery
