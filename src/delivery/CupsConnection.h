/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

typedef struct _http_s http_t;

namespace ostrivan::delivery {

// One connection to the CUPS server that libcups would use (CUPS_SERVER, client.conf, the local
// socket), opened with a bounded wait, and whose requests give up on a server that stops
// answering, so that a dead server is an error, not a hang.
class CupsConnection {
public:
    // Throws ostrivan::Error naming the server when it cannot be reached.
    CupsConnection();
    ~CupsConnection();
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;

    http_t* http() const { return http_; }

    // Throws the error naming the server when the last request on this connection failed because
    // the server stopped answering (libcups' own text would blame the queue or the request).
    void throwIfSilent() const;

    // The server as messages name it: a socket path, or host:port.
    static QString serverName();
    // libcups' text for the last failed request on this thread.
    static QString lastErrorText();
    // True when the last failure on this thread means the server could not be reached.
    static bool lastErrorIsUnreachable();
    // "无法连接 CUPS 打印服务器 …", with `reason` (Chinese; may be empty) and CUPS's own text after it.
    static QString unreachableMessage(const QString& cupsText, const QString& given = {});
    // The last failed request's status in Chinese, where it says more than "refused"; else empty.
    static QString lastErrorReason();
    // CUPS's own text as messages end with it: "。CUPS 的答复:<text>" (nothing when empty).
    static QString cupsAnswer(const QString& cupsText);

    // How long a server may stay silent before a request fails (10 s; tests make it shorter).
    static void setAnswerTimeout(double seconds);
    static double answerTimeout();

private:
    void close();

    http_t* http_ = nullptr;
};

}  // namespace ostrivan::delivery
