// SPDX-License-Identifier: Apache-2.0
#include "entry/QtMessageFilter.h"

#include <QtGlobal>

#include <atomic>
#include <mutex>

namespace ostrivan {

namespace {

std::mutex g_installing;
int g_calls = 0;  // calls under way, nested in a preview's event loop or on other threads
std::atomic<QtMessageHandler> g_passOn{nullptr};

void filterMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg && libraryCodeRunning()) return;
    if (const QtMessageHandler next = g_passOn.load()) next(type, context, message);
}

}  // namespace

QtMessageFilter::QtMessageFilter() {
    const std::lock_guard lock(g_installing);
    // Qt hands back its default handler when none was installed, so there is always one to pass to.
    if (g_calls++ == 0) g_passOn = qInstallMessageHandler(filterMessage);
}

QtMessageFilter::~QtMessageFilter() {
    const std::lock_guard lock(g_installing);
    if (--g_calls > 0) return;
    const QtMessageHandler current = qInstallMessageHandler(g_passOn.load());
    // A handler the host put in during the call stays.
    if (current != filterMessage) qInstallMessageHandler(current);
}

}  // namespace ostrivan
