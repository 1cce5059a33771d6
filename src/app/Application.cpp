#include "app/Application.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdlib>

#include "app/Error.h"

namespace ostrivan {

namespace {

bool g_chosenOffscreen = false;
int g_windowsOverride = -1;

}  // namespace

QString hostExecutablePath() { return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(); }

QApplication& ensureApplication() {
    if (QCoreApplication* existing = QCoreApplication::instance()) {
        auto* app = qobject_cast<QApplication*>(existing);
        if (!app)
            throw Error(QStringLiteral("宿主程序的应用对象不是 QApplication,无法打印或显示窗口"));
        return *app;
    }
    const bool haveDisplay = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    if (!haveDisplay && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        g_chosenOffscreen = true;
    }
    // argv must outlive the application object, which lives until the process ends.
    static QByteArray programName = hostExecutablePath().toLocal8Bit();
    static int argc = 1;
    static char* argv[] = {programName.data(), nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

bool windowsAvailable() {
    ensureApplication();
    if (g_windowsOverride >= 0) return g_windowsOverride != 0;
    if (g_chosenOffscreen) return false;
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != u"minimal";
}

void overrideWindowsAvailable(int available) { g_windowsOverride = available; }

void requireWindows(const QString& what) {
    if (!windowsAvailable())
        throw Error(QStringLiteral("%1需要图形显示,但没有可用的显示(DISPLAY 未设置)").arg(what));
}

}  // namespace ostrivan
