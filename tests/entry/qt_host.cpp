// SPDX-License-Identifier: Apache-2.0
// A Qt host with its own message handler and its own messages: during a call, Qt's messages of
// the library's doing (a failed ODBC statement) do not reach that handler; the host's own, also
// those sent while the library's preview waits and those from another thread, reach it
// unchanged, and the handler is the host's again after the calls.
// Usage: qt_host INI_FILE   (OSTRIVAN_DRIVE_C: a data link to a database reached over ODBC)
#include <ostrivan.h>

#include <QApplication>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::mutex g_seenLock;
std::vector<QString> g_seen;
int g_failures = 0;

void hostHandler(QtMsgType, const QMessageLogContext&, const QString& message) {
    const std::lock_guard lock(g_seenLock);
    g_seen.push_back(message);
}

void check(bool ok, const QString& what) {
    if (ok) return;
    std::fprintf(stderr, "qt_host: %s\n", what.toLocal8Bit().constData());
    ++g_failures;
}

bool call(const char* id, const char* mode, const QByteArray& ini) {
    char* kind = ostrivan_string_new("0");
    char* maintainId = ostrivan_string_new(id);
    char* printMode = ostrivan_string_new(mode);
    char* iniFile = ostrivan_string_new(ini.constData());
    char result[8] = "";
    const bool ok = printfixsend2(kind, maintainId, printMode, iniFile, result, nullptr) == 1;
    for (char* s : {kind, maintainId, printMode, iniFile}) ostrivan_string_free(s);
    return ok;
}

// The host's timers go on while the preview is open: one sends the host's messages (its own, one
// that Qt sends on its behalf, one from another thread), the next closes the preview.
void whileThePreviewIsOpen() {
    QTimer::singleShot(200, [] {
        qWarning("host: during the preview");
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);  // Qt warns: no XDG_RUNTIME_DIR
        std::thread([] { qWarning("host: from another thread"); }).join();
    });
    auto* closer = new QTimer;
    QObject::connect(closer, &QTimer::timeout, [closer] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle().contains(QStringLiteral("预览"))) {
                w->close();
                closer->deleteLater();
            }
    });
    closer->start(400);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qt_host INI_FILE\n");
        return 2;
    }
    const QByteArray ini = argv[1];
    qunsetenv("XDG_RUNTIME_DIR");
    qInstallMessageHandler(hostHandler);
    QApplication app(argc, argv);
    g_seen.clear();  // the application object's own start-up messages are not what this is about

    qWarning("host: before the calls");
    check(!call("abc", "0", ini), QStringLiteral("an id the server cannot compare printed"));
    const QString error = QString::fromUtf8(ostrivan_last_error());  // ASCII part of the server's text
    check(error.contains(QStringLiteral("invalid input syntax")), QStringLiteral("error text: ") + error);

    whileThePreviewIsOpen();
    check(call("1001", "1", ini), QStringLiteral("preview failed"));
    qWarning("host: after the calls");

    const QtMessageHandler handler = qInstallMessageHandler(nullptr);
    check(handler == hostHandler, QStringLiteral("the host's handler is not the one installed after the calls"));

    const QStringList expected = {
        QStringLiteral("host: before the calls"),
        QStringLiteral("host: during the preview"),
        QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"),
        QStringLiteral("host: from another thread"),
        QStringLiteral("host: after the calls"),
    };
    bool same = g_seen.size() == size_t(expected.size());
    for (size_t i = 0; same && i < g_seen.size(); ++i) same = g_seen[i].startsWith(expected[qsizetype(i)]);
    check(same, QStringLiteral("the host's handler saw other messages than the host's own"));
    if (!same)
        for (const QString& m : g_seen) std::fprintf(stderr, "  seen: %s\n", m.toLocal8Bit().constData());
    if (g_failures == 0) std::printf("qt_host: the host's messages pass, the library's own do not\n");
    return g_failures == 0 ? 0 : 1;
}
