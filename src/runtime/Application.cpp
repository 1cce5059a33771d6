// SPDX-License-Identifier: Apache-2.0
#include "runtime/Application.h"

#include "runtime/CallLog.h"
#include "runtime/Report.h"

namespace ostrivan::runtime {

namespace {
// Not counted, as a registration of a running object is not: it goes when the object goes.
Application* g_running = nullptr;
}  // namespace

Application::Application() {
    g_running = this;
}

Application::~Application() {
    if (g_running == this) g_running = nullptr;
}

Application* Application::running() {
    return g_running;
}

Ref<Application> Application::runningOrNew() {
    if (g_running) {
        CallLog::record(QStringLiteral("attach Application"));
        return Ref<Application>(g_running);
    }
    CallLog::record(QStringLiteral("new Application"));
    return Ref<Application>(new Application());
}

Status Application::OpenReport(const QString& path, Ref<Report>* report) {
    CallLog::record(QStringLiteral("Application.OpenReport(%1)").arg(path));
    return Report::open(path, this, report);
}

}  // namespace ostrivan::runtime
