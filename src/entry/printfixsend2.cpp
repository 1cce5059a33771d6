// SPDX-License-Identifier: Apache-2.0
// The library's export: hands one work order to the built-in dispatch list or the report template.
#include <ostrivan.h>

#include <QString>
#include <exception>
#include <new>
#include <string>

#include "app/BoundedText.h"
#include "app/CallTrace.h"
#include "app/Error.h"
#include "app/FreedMemory.h"
#include "app/GbkText.h"
#include "app/IntegerText.h"
#include "entry/HostString.h"
#include "entry/IniFile.h"
#include "template/DesignerSettings.h"
#include "entry/PrintRuns.h"
#include "entry/QtMessageFilter.h"

namespace ostrivan {

namespace {

const QString RouteSection = QStringLiteral("工程部");
const QString RouteKey = QStringLiteral("维修派工单使用水晶报表");
const QString TemplateRoute = QStringLiteral("YES");
const QString TemplateName = QStringLiteral("prjsend");

// What ostrivan_last_error hands out: one per thread, as calls come from the host's UI thread.
thread_local std::string lastError;

void runCall(const HostString& ReportKind, const HostString& MaintainId, const HostString& PrintMode,
             const HostString& IniFileName, char* ResultText, const HostString& DataLinkFile) {
    if (!ResultText) throw Error(QStringLiteral("结果缓冲区 ResultText 是空指针,无法写入结果"));
    ResultText[0] = 'O';
    ResultText[1] = 'K';
    ResultText[2] = '\0';

    const bool DirectPrint = PrintMode.bytes("PrintMode") == "0";
    // What a preview of a long report held goes back to the system once the call is over.
    const FreedMemoryReturn afterPreview(!DirectPrint);
    CallTrace* trace = CallTrace::current();
    if (trace) {
        try {
            trace->setCall(MaintainId.text("MaintainId"), DirectPrint);
        } catch (const Error&) {
            // The run says what is wrong with it, in its own turn.
            trace->setCall(QStringLiteral("(不是有效的 GBK 文本)"), DirectPrint);
        }
    }

    // A designer's template (ostrivan-print --template / --check) takes the template route.
    QString route = TemplateRoute;
    if (!templ::DesignerSettings::fromEnvironment().takesTemplateRoute()) {
        const TracePhase phase("ini");
        route = IniFile(IniFileName.text("IniFileName")).readString(RouteSection, RouteKey, QString());
    }

    const PrintRuns& runs = currentPrintRuns();
    if (trace) trace->setRoute(route == TemplateRoute ? QStringLiteral("template") : QStringLiteral("built-in"));
    if (route == TemplateRoute) {
        if (strToInt(ReportKind.text("ReportKind")) == 0)
            runs.reportTemplate(MaintainId.text("MaintainId"), TemplateName, DirectPrint,
                                DataLinkFile.text("DataLinkFile"));
    } else {
        // The built-in route has its own data link; DataLinkFile plays no part here.
        if (trace) trace->setLayout(QStringLiteral("QuickRep1 (内置)"));
        if (strToInt(ReportKind.text("ReportKind")) == 0)
            runs.dispatchList(MaintainId.text("MaintainId"), DirectPrint);
    }
}

void keepError(const QString& message, CallTraceScope& trace) noexcept {
    trace.finish(false, message);
    try {
        // Whatever a message quotes, the host gets a text of bounded size.
        const QByteArray gbk = toGbk(bounded(message, kErrorTextLength));
        lastError.assign(gbk.constData(), static_cast<size_t>(gbk.size()));
    } catch (...) {
        lastError.clear();
        try {
            lastError = "out of memory";
        } catch (...) {
        }
    }
}

}  // namespace

}  // namespace ostrivan

extern "C" OSTRIVAN_EXPORT unsigned char printfixsend2(const char* ReportKind, const char* MaintainId,
                                                       const char* PrintMode, const char* IniFileName,
                                                       char* ResultText, const char* DataLinkFile) noexcept {
    using namespace ostrivan;
    lastError.clear();
    const QtMessageFilter qtMessages;
    CallTraceScope trace;
    try {
        const HostString kind(ReportKind), id(MaintainId), mode(PrintMode), ini(IniFileName),
            dataLink(DataLinkFile);
        runCall(kind, id, mode, ini, ResultText, dataLink);
        trace.finish(true, QString());
        return 1;
    } catch (const Error& e) {
        keepError(e.message(), trace);
    } catch (const std::bad_alloc&) {
        keepError(QStringLiteral("打印维修派工单时内存不足(无法分配内存),没有打印"), trace);
    } catch (const std::exception& e) {
        // Not one of ours (the runtime, Qt): say what happened in the system's words.
        keepError(
            QStringLiteral("打印维修派工单时发生内部错误:%1").arg(bounded(QString::fromLocal8Bit(e.what()))), trace);
    } catch (...) {
        keepError(QStringLiteral("打印维修派工单时发生未知的内部错误"), trace);
    }
    return 0;
}

extern "C" OSTRIVAN_EXPORT const char* ostrivan_last_error(void) noexcept {
    return ostrivan::lastError.c_str();
}

// The header's version as text, made by the preprocessor so that it cannot drift from the header.
#define OSTRIVAN_TEXT(x) #x
#define OSTRIVAN_VERSION_TEXT(major, minor, patch) OSTRIVAN_TEXT(major) "." OSTRIVAN_TEXT(minor) "." OSTRIVAN_TEXT(patch)

extern "C" OSTRIVAN_EXPORT const char* ostrivan_version(void) noexcept {
    return OSTRIVAN_VERSION_TEXT(OSTRIVAN_VERSION_MAJOR, OSTRIVAN_VERSION_MINOR, OSTRIVAN_VERSION_PATCH);
}
