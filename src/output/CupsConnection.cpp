#include "output/CupsConnection.h"

#include <cups/cups.h>

#include "app/Error.h"

namespace ostrivan::output {

namespace {

// Long enough for a busy remote server, short enough that a wrong address is noticed.
constexpr int kConnectTimeoutMs = 15000;

// A server that asks for a password gets none: libcups' own callback would wait for one on the
// terminal the host was started from, and the call would hang there unseen.
const char* noPassword(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

}  // namespace

CupsConnection::CupsConnection() {
    cupsSetPasswordCB2(noPassword, nullptr);  // for this thread, until the connection closes
    const char* server = cupsServer();
    http_ =
        httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr);
    if (!http_) {
        cupsSetPasswordCB2(nullptr, nullptr);
        throw Error(unreachableMessage(lastErrorText()));
    }
}

CupsConnection::~CupsConnection() {
    if (http_) httpClose(http_);
    cupsSetPasswordCB2(nullptr, nullptr);  // libcups' default again
}

QString CupsConnection::serverName() {
    const QString host = QString::fromLocal8Bit(cupsServer());
    if (host.startsWith(u'/')) return host;
    return QStringLiteral("%1:%2").arg(host).arg(ippPort());
}

QString CupsConnection::lastErrorText() {
    return QString::fromUtf8(cupsLastErrorString());
}

bool CupsConnection::lastErrorIsUnreachable() {
    return cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

QString CupsConnection::unreachableMessage(const QString& cupsText) {
    return QStringLiteral("无法连接 CUPS 打印服务器 %1:%2(请检查 CUPS 服务是否在运行,或 CUPS_SERVER 的设置)")
        .arg(serverName(), cupsText);
}

}  // namespace ostrivan::output
