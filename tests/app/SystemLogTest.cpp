// SPDX-License-Identifier: Apache-2.0
// Lines for the journal carry the library's tag, whichever program loaded it.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>

#include "app/SystemLog.h"

using namespace ostrivan;

namespace {

TEST(SystemLog, ALineReachesTheSocketTaggedOstrivanThoughTheHostOpenedItsOwnTag) {
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + QStringLiteral("/log")).toLocal8Bit();
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.constData());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // A host's own syslog set-up, which the library must leave as it is.
    ::openlog("the-host", LOG_PID, LOG_LOCAL0);

    SystemLog::send(path.constData(), LOG_USER | LOG_ERR, QByteArray("id=\"1001\" result=failed 维修"));
    char buffer[512];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    ASSERT_GT(got, 0);
    const QString datagram = QString::fromUtf8(buffer, static_cast<qsizetype>(got));
    // journald and rsyslog take the tag from "NAME[PID]:" after the time.
    const QRegularExpression form(QStringLiteral(R"(^<11>[A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d ostrivan\[(\d+)\]: )"
                                                 R"(id="1001" result=failed 维修$)"));
    const auto match = form.match(datagram);
    EXPECT_TRUE(match.hasMatch()) << datagram.toStdString();
    EXPECT_EQ(match.captured(1).toLongLong(), ::getpid());
    ::closelog();
    ::close(fd);

    // No journal socket: nothing happens, nothing is thrown.
    SystemLog::send((dir.path() + QStringLiteral("/none")).toLocal8Bit().constData(), LOG_USER | LOG_INFO, "x");
}

}  // namespace
