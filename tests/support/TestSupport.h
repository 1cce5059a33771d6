/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace ostrivan::test {

// Writes bytes to `path` (folders created), failing the test on error.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// The project's source and build folders, for fixtures and built programs.
QString sourceDir();
QString binaryDir();

// Environment variable set for one scope, the old value restored afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray name_;
    QByteArray old_;
    bool had_;
};

// What the error display would have shown (text, and whether it was an error), captured for the
// life of this object instead of message boxes that would wait for a click.
class CapturedMessages {
public:
    CapturedMessages();
    ~CapturedMessages();
    CapturedMessages(const CapturedMessages&) = delete;
    CapturedMessages& operator=(const CapturedMessages&) = delete;
    std::vector<std::pair<QString, bool>> messages;
};

// Reads KEY=VALUE lines that a service start script left in the services folder
// (${build}/services/NAME.env); empty when the service is not running.
QString serviceSetting(const QString& service, const QString& key);

}  // namespace ostrivan::test
