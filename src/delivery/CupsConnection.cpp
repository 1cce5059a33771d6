// SPDX-License-Identifier: Apache-2.0
#include "delivery/CupsConnection.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>

#include "app/BoundedText.h"
#include "app/LocaleText.h"
#include "app/Error.h"
#include "delivery/LibCups.h"

namespace ostrivan::delivery {

namespace {

// Long enough for a busy remote server, short enough that a wrong address is noticed.
constexpr int kConnectTimeoutMs = 15000;
// A server that takes our connection but then goes silent is given up on after this long (libcups
// waits twice over before it gives up); alone it would wait for ever, and the host with it.
double g_answerTimeoutSeconds = 10.0;

// Why a connection could not be made, from the system's error: the usual causes said in Chinese.
QString connectReason(int error) {
    switch (error) {
        case ENOENT:
            return QStringLiteral("套接字文件不存在,CUPS 服务多半没有运行");
        case ECONNREFUSED:
            return QStringLiteral("服务器拒绝连接,CUPS 服务多半没有运行");
        case EACCES:
        case EPERM:
            return QStringLiteral("没有权限连接");
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETUNREACH:
            return QStringLiteral("服务器所在的主机连不上");
        case ETIMEDOUT:
            return QStringLiteral("连接超时");
        default:
            return {};
    }
}

int giveUp(http_t*, void*) {
    return 0;
}

// A server that asks for a password gets none: libcups' own callback would wait for one on the
// terminal the host was started from, and the call would hang there unseen.
const char* noPassword(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

}  // namespace

CupsConnection::CupsConnection() {
    const LibCups& cups = libcups();
    cups.cupsSetPasswordCB2(noPassword, nullptr);  // for this thread, until the connection closes
    http_ = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC, cups.cupsEncryption(), 1,
                              kConnectTimeoutMs, nullptr);
    try {
        if (!http_) {
            const int error = errno;
            throw Error(unreachableMessage(lastErrorText(), connectReason(error)));
        }
        cups.httpSetTimeout(http_, g_answerTimeoutSeconds, giveUp, nullptr);
        // libcups looks destinations up on a connection of its own, which waits a minute for every
        // answer: a cheap question on ours first finds out whether the server answers at all.
        cups.ippDelete(cups.cupsDoRequest(http_, cups.ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/"));
        throwIfSilent();
    } catch (...) {
        close();
        throw;
    }
}

CupsConnection::~CupsConnection() {
    close();
}

void CupsConnection::close() {
    const LibCups& cups = libcups();  // loaded: the constructor got this far
    if (http_) cups.httpClose(http_);
    http_ = nullptr;
    cups.cupsSetPasswordCB2(nullptr, nullptr);  // libcups' default again
}

void CupsConnection::throwIfSilent() const {
    if (libcups().httpError(http_) == ETIMEDOUT)
        throw Error(QStringLiteral("CUPS 打印服务器 %1 已连上,但一直没有应答(请检查 CUPS 服务是否正常)")
                        .arg(serverName()));
}

void CupsConnection::setAnswerTimeout(double seconds) {
    g_answerTimeoutSeconds = seconds;
}

double CupsConnection::answerTimeout() {
    return g_answerTimeoutSeconds;
}

QString CupsConnection::serverName() {
    const LibCups& cups = libcups();
    const QString host = bounded(QString::fromLocal8Bit(cups.cupsServer()));
    if (host.startsWith(u'/')) return host;
    return QStringLiteral("%1:%2").arg(host).arg(cups.ippPort());
}

// libcups hands its own messages in UTF-8 ("打印机或类不存在。"), but what the system says of a
// socket (strerror: "主机关闭") in the locale's encoding, GBK on a GBK terminal.
QString CupsConnection::lastErrorText() {
    const char* text = libcups().cupsLastErrorString();
    if (!text) return QString();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(QByteArrayView(text));
    return bounded(utf8.hasError() ? fromLocaleText(text) : decoded);
}

bool CupsConnection::lastErrorIsUnreachable() {
    return libcups().cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
}

QString CupsConnection::unreachableMessage(const QString& cupsText, const QString& given) {
    QString reason = given;
    const QString server = serverName();
    if (reason.isEmpty() && server.startsWith(u'/') && !QFileInfo::exists(server))
        reason = connectReason(ENOENT);
    return QStringLiteral("无法连接 CUPS 打印服务器 %1%2(请检查 CUPS 服务是否在运行,或 CUPS_SERVER 的设置)%3")
        .arg(server, reason.isEmpty() ? QString() : QStringLiteral(":") + reason, cupsAnswer(cupsText));
}

QString CupsConnection::lastErrorReason() {
    switch (libcups().cupsLastError()) {
        case IPP_STATUS_ERROR_BAD_REQUEST:
            return QStringLiteral("请求有误");
        case IPP_STATUS_ERROR_REQUEST_ENTITY:
            return QStringLiteral("作业太大,服务器不收");
        case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
            return QStringLiteral("队列不接受 PDF 格式的作业");
        case IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES:
            return QStringLiteral("队列不支持作业的选项(纸张或打印选项)");
        case IPP_STATUS_ERROR_NOT_POSSIBLE:
            return QStringLiteral("队列的设置不允许这样的作业");
        case IPP_STATUS_ERROR_TOO_MANY_JOBS:
            return QStringLiteral("队列中的作业太多");
        case IPP_STATUS_ERROR_BUSY:
        case IPP_STATUS_ERROR_TEMPORARY:
            return QStringLiteral("打印机暂时忙,请稍后再试");
        case IPP_STATUS_ERROR_INTERNAL:
            return QStringLiteral("CUPS 服务器内部出错");
        case IPP_STATUS_ERROR_DEVICE:
            return QStringLiteral("打印设备出错");
        case IPP_STATUS_ERROR_JOB_CANCELED:
            return QStringLiteral("作业已被取消");
        case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED:
            return QStringLiteral("打印机已停用");
        case IPP_STATUS_ERROR_ACCOUNT_INFO_NEEDED:
        case IPP_STATUS_ERROR_ACCOUNT_CLOSED:
        case IPP_STATUS_ERROR_ACCOUNT_LIMIT_REACHED:
        case IPP_STATUS_ERROR_ACCOUNT_AUTHORIZATION_FAILED:
            return QStringLiteral("打印账户受限");
        default:
            return {};
    }
}

QString CupsConnection::cupsAnswer(const QString& cupsText) {
    return cupsText.isEmpty() ? QString() : QStringLiteral("。CUPS 的答复:%1").arg(cupsText);
}

}  // namespace ostrivan::delivery
