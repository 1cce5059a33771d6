// SPDX-License-Identifier: Apache-2.0
#include "windows/FirstPageNotice.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/CallTrace.h"

namespace ostrivan::windows {

namespace {

// Started as the library is loaded (its static objects are made before the program's main runs).
const QElapsedTimer& sinceLoad() {
    static const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}
[[maybe_unused]] const QElapsedTimer& loaded = sinceLoad();

}  // namespace

void FirstPageNotice::pagePainted() {
    static bool told = false;
    if (told) return;
    told = true;
    const char* asked = std::getenv("OSTRIVAN_FIRST_PAGE_NOTICE");
    if (!asked || std::strcmp(asked, "1") != 0) return;
    // With the administrator's diagnostics on, the call's times so far too (its data and layout).
    const CallTrace* trace = CallTrace::current();
    std::fprintf(stderr, "ostrivan: 第一页已显示 %.1f%s%s\n", double(sinceLoad().nsecsElapsed()) / 1e6,
                 trace ? " " : "", trace ? trace->times().toUtf8().constData() : "");
    std::fflush(stderr);
}

}  // namespace ostrivan::windows
