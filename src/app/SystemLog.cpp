// SPDX-License-Identifier: Apache-2.0
#include "app/SystemLog.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace ostrivan {

QByteArray SystemLog::datagram(int priority, const QByteArray& line) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = "";
    if (::localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
    return '<' + QByteArray::number(priority) + '>' + stamp + ' ' + Tag + '[' + QByteArray::number(::getpid()) +
           "]: " + line;
}

void SystemLog::send(int priority, const QByteArray& line) noexcept {
    send("/dev/log", priority, line);
}

void SystemLog::send(const char* socketPath, int priority, const QByteArray& line) noexcept {
    sockaddr_un address{};
    if (std::strlen(socketPath) >= sizeof address.sun_path) return;
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath);
    try {
        const QByteArray message = datagram(priority, line);
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return;
        // Never waits: a journal that is full or gone loses the line, the call goes on.
        const ssize_t sent = ::sendto(fd, message.constData(), static_cast<size_t>(message.size()), MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&address), sizeof address);
        (void)sent;
        ::close(fd);
    } catch (...) {
    }
}

}  // namespace ostrivan
