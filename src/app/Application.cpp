// SPDX-License-Identifier: Apache-2.0
#include "app/Application.h"

#include <QApplication>
#include <QFileInfo>
#include <QThread>

#include <cstdlib>

#include "app/Error.h"
#include "app/QtTranslations.h"

namespace ostrivan {

namespace {

bool g_chosenOffscreen = false;
int g_windowsOverride = -1;

// Windows belong to the thread the application object was made on: shown from another thread,
// Qt waits for ever or crashes.
bool onApplicationThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

QString hostExecutablePath() { return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(); }

QApplication& ensureApplication() {
    if (QCoreApplication* existing = QCoreApplication::instance()) {
        auto* app = qobject_cast<QApplication*>(existing);
        if (!app)
            throw Error(QStringLiteral("宿主程序的应用对象不是 QApplication,无法打印或显示窗口"));
        return *app;
    }
    // Qt aborts the process when its platform cannot start (a display that is gone, an empty
    // setting): offscreen always stands behind, so direct printing works whatever happens.
    QByteArray platforms = qgetenv("QT_QPA_PLATFORM").trimmed();
    if (platforms.isEmpty()) {
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) platforms = "wayland;xcb";
        else if (!qEnvironmentVariableIsEmpty("DISPLAY")) platforms = "xcb";
    }
    const bool offscreenAsked = platforms.split(';').first().trimmed() == "offscreen";
    if (!platforms.split(';').contains("offscreen")) platforms += platforms.isEmpty() ? "offscreen" : ";offscreen";
    // Given on the command line, not in the environment, so the host's children see no change.
    // argv must outlive the application object, which lives until the process ends.
    static QByteArray programName = hostExecutablePath().toLocal8Bit();
    static QByteArray platformOption = "-platform";
    static QByteArray platformList = platforms;
    static int argc = 3;
    static char* argv[] = {programName.data(), platformOption.data(), platformList.data(), nullptr};
    static QApplication* app = new QApplication(argc, argv);
    // Offscreen we fell back to shows nothing to anybody: no preview windows then.
    g_chosenOffscreen = !offscreenAsked && QGuiApplication::platformName() == u"offscreen";
    return *app;
}

bool windowsAvailable() {
    ensureApplication();
    if (!onApplicationThread()) return false;
    if (g_windowsOverride >= 0) return g_windowsOverride != 0;
    if (g_chosenOffscreen) return false;
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != u"minimal";
}

void overrideWindowsAvailable(int available) { g_windowsOverride = available; }

void requireWindows(const QString& what) {
    ensureApplication();
    if (!onApplicationThread())
        throw Error(QStringLiteral("%1只能在宿主程序的界面线程里打开,这次调用来自另一个线程").arg(what));
    if (!windowsAvailable())
        throw Error(QStringLiteral("%1需要图形显示,但没有可用的显示(DISPLAY 未设置或连接不上)").arg(what));
    // The window about to open is Chinese; Qt's dialogs it may open are too.
    installQtTranslations();
}

}  // namespace ostrivan
