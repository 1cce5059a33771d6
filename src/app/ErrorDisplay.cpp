// SPDX-License-Identifier: Apache-2.0
#include "app/ErrorDisplay.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

#include "app/Application.h"
#include "app/LocaleText.h"
#include "app/QtTranslations.h"
#include "app/RunningCode.h"

namespace ostrivan {

namespace {

MessageSink& sink() {
    static MessageSink s;
    return s;
}

void show(const QString& text, bool isError) {
    if (sink()) {
        sink()(text, isError);
        return;
    }
    bool windows = false;
    try {
        windows = windowsAvailable();
    } catch (...) {
    }
    // Nobody can see or click a box on the offscreen platform: it would hold the call for ever.
    if (windows && QGuiApplication::platformName() != u"offscreen") {
        installQtTranslations();  // 确定, not OK
        // Titled by what it is about; an empty title would show the host program's file name.
        QMessageBox box(isError ? QMessageBox::Critical : QMessageBox::Information,
                        isError ? QStringLiteral("维修派工单打印 - 出错") : QStringLiteral("维修派工单打印 - 提示"), text,
                        QMessageBox::Ok);
        const HostCodeScope host;  // the box's event loop runs the host's code too
        box.exec();
        return;
    }
    // In the terminal's encoding: on a GBK terminal UTF-8 would be unreadable.
    std::fprintf(stderr, "%s\n", toLocaleText(text).constData());
    std::fflush(stderr);
}

}  // namespace

void showErrorMessage(const QString& text) { show(text, true); }
void showInfoMessage(const QString& text) { show(text, false); }
void setMessageSink(MessageSink s) { sink() = std::move(s); }

}  // namespace ostrivan
