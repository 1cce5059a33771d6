// SPDX-License-Identifier: Apache-2.0
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "app/ErrorDisplay.h"

namespace ostrivan::test {

// Gives tests their files, environment values, captured messages and service settings.
// serviceSetting goes through readFile, which returns empty bytes for a file it cannot open, so an
// absent settings file and an absent key both come out as an empty string.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return;
    }
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QString sourceDir() { return QStringLiteral(OSTRIVAN_SOURCE_DIR); }
QString binaryDir() { return QStringLiteral(OSTRIVAN_BINARY_DIR); }

// The old value is read before the new one is set; had_ tells a variable that was unset from one
// set to nothing.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value);
}
ScopedEnv::~ScopedEnv() {
    if (had_)
        qputenv(name_.constData(), old_);
    else
        qunsetenv(name_.constData());
}

CapturedMessages::CapturedMessages() {
    // The sink holds `this`, so it must be cleared before the object goes.
    setMessageSink([this](const QString& text, bool isError) { messages.push_back({text, isError}); });
}
// Leaves an empty sink, not an earlier one, so two captures must not overlap.
CapturedMessages::~CapturedMessages() { setMessageSink({}); }

QString serviceSetting(const QString& service, const QString& key) {
    QString dir = qEnvironmentVariable("OSTRIVAN_TEST_SERVICES");
    if (dir.isEmpty()) dir = binaryDir() + QStringLiteral("/services");
    const QByteArray text = readFile(dir + u'/' + service + QStringLiteral(".env"));
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // Cuts at the first '=', so A=b=c gives "b=c" for A; lines without a key are passed over
        // and the first match wins.
        if (eq > 0 && QString::fromUtf8(line.left(eq)) == key) return QString::fromUtf8(line.mid(eq + 1));
    }
    return {};
}

}  // namespace ostrivan::test
