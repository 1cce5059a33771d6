// SPDX-License-Identifier: Apache-2.0
// Reading the host's files: plain files only, never a FIFO or device that would hold the call.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "app/PlainFile.h"

using namespace ostrivan;

namespace {

TEST(PlainFile, ReadsAFileAndSaysWhyOtherwise) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.ini"));
    test::writeFile(file, QByteArray("[s]\r\nk=1\r\n", 10));
    EXPECT_EQ(readPlainFile(file).value_or("none"), QByteArray("[s]\r\nk=1\r\n", 10));
    test::writeFile(dir.filePath(QStringLiteral("empty")), QByteArray());
    EXPECT_EQ(readPlainFile(dir.filePath(QStringLiteral("empty"))).value_or("none"), QByteArray());

    const struct {
        QString path;
        const char* why;
    } refused[] = {{dir.filePath(QStringLiteral("missing.ini")), "No such file"},
                   {dir.path(), "文件夹"},
                   {QStringLiteral("/dev/zero"), "不是普通文件"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.path.toStdString());
        QString why;
        EXPECT_FALSE(readPlainFile(r.path, &why).has_value());
        EXPECT_TRUE(why.contains(QString::fromUtf8(r.why))) << why.toStdString();
    }
}

// A FIFO is refused without being opened. Were it opened, the read would wait for a writer: a
// helper stands ready to unblock it after a while, and the read must be back before that.
TEST(PlainFile, AFifoIsRefusedAtOnce) {
    QTemporaryDir dir;
    const QByteArray fifo = QDir(dir.path()).filePath(QStringLiteral("fifo.ini")).toLocal8Bit();
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    std::mutex m;
    std::condition_variable done;
    bool finished = false;
    std::atomic<bool> unblocked{false};
    std::thread helper([&] {
        std::unique_lock lock(m);
        if (done.wait_for(lock, std::chrono::seconds(10), [&] { return finished; })) return;
        unblocked = true;
        const int fd = open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
    });
    QString why;
    const auto bytes = readPlainFile(QString::fromLocal8Bit(fifo), &why);
    {
        std::lock_guard lock(m);
        finished = true;
    }
    done.notify_all();
    helper.join();
    EXPECT_FALSE(unblocked) << "the read waited on the FIFO";
    EXPECT_FALSE(bytes.has_value());
    EXPECT_TRUE(why.contains(QStringLiteral("不是普通文件"))) << why.toStdString();
}

}  // namespace
