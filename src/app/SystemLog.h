/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QByteArray>

namespace ostrivan {

// Lines for the system journal, tagged "ostrivan" whatever the host program is called
// (journalctl -t ostrivan), sent straight to the syslog socket: openlog() would change the
// host's own tag and options, which belong to the host.
class SystemLog {
public:
    static constexpr const char* Tag = "ostrivan";

    // Sends one line (UTF-8) with the priority (LOG_USER | LOG_INFO, ...); a journal that is not
    // there or does not take it is skipped without a word.
    static void send(int priority, const QByteArray& line) noexcept;
    // The same to another socket than /dev/log.
    static void send(const char* socketPath, int priority, const QByteArray& line) noexcept;
    // The datagram as syslog() writes it: "<PRI>Mmm dd hh:mm:ss ostrivan[PID]: line".
    static QByteArray datagram(int priority, const QByteArray& line);
};

}  // namespace ostrivan
