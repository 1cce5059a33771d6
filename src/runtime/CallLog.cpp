// SPDX-License-Identifier: Apache-2.0
#include "runtime/CallLog.h"

namespace ostrivan::runtime {

namespace {
CallLog* g_log = nullptr;
}

CallLog::CallLog() : previous_(g_log) {
    g_log = this;
}

CallLog::~CallLog() {
    g_log = previous_;
}

void CallLog::record(const QString& call) {
    if (g_log) g_log->calls.append(call);
}

bool CallLog::active() {
    return g_log != nullptr;
}

}  // namespace ostrivan::runtime
