// SPDX-License-Identifier: Apache-2.0
#include "DemoDatabase.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "data/DataLinkFile.h"

namespace ostrivan::test {

// Gives the data tests their databases: a folder that a shell script fills once, and initstrings
// put together from the PostgreSQL service settings. The folder and its flag are function statics,
// so the first call runs the script and later calls return the same path.
QString demoFolder() {
    // Removed with its content when the program's statics are destroyed, so the path stays valid
    // while tests run.
    static QTemporaryDir dir;
    static bool built = false;
    if (!built) {
        QProcess make;
        make.start(QStringLiteral("bash"), {sourceDir() + QStringLiteral("/demo/make-demo.sh"), dir.path()});
        const bool finished = make.waitForFinished(60000);
        // waitForFinished is also false when the script could not start or ran past 60 seconds.
        if (!finished || make.exitCode() != 0)
            ADD_FAILURE() << "make-demo.sh failed: " << make.readAllStandardError().toStdString();
        // Set after a failure too, so a failing script is reported once and not run again by each
        // caller.
        built = true;
    }
    return dir.path();
}

void writeDataLink(const QString& path, const QString& initString) {
    writeFile(path, data::DataLinkFile::windowsBytes(initString));
}

namespace {
// Initstring values in double quotes, the quote doubled inside.
QString quoted(const QString& v) {
    // For example, a"b becomes "a""b". The copy is there because replace changes the string in
    // place.
    return u'"' + QString(v).replace(u'"', QStringLiteral("\"\"")) + u'"';
}
}  // namespace

QString postgresInitString(const QString& database, bool viaOdbc) {
    const QString port = serviceSetting(QStringLiteral("postgres"), QStringLiteral("PORT"));
    if (port.isEmpty()) return {};
    const QString host = serviceSetting(QStringLiteral("postgres"), QStringLiteral("HOST"));
    const QString user = serviceSetting(QStringLiteral("postgres"), QStringLiteral("USER"));
    const QString password = serviceSetting(QStringLiteral("postgres"), QStringLiteral("PASSWORD"));
    if (viaOdbc) {
        const QString driver = serviceSetting(QStringLiteral("postgres"), QStringLiteral("ODBC_DRIVER"));
        // The quotes keep the driver's own semicolons and equals signs inside one Extended
        // Properties value. One arg call fills all the markers in a single pass, so a password
        // holding %1 stays as it is.
        return QStringLiteral(
                   "Provider=MSDASQL.1;Extended Properties=%1;Initial Catalog=%2;User ID=%3;Password=%4;"
                   "Connect Timeout=5")
            .arg(quoted(QStringLiteral("DRIVER=%1;SERVER=%2;PORT=%3").arg(driver, host, port)), database,
                 user, quoted(password));
    }
    return QStringLiteral(
               "Provider=PostgreSQL;Data Source=%1,%2;Initial Catalog=%3;User ID=%4;Password=%5;"
               "Connect Timeout=5")
        .arg(host, port, database, user, quoted(password));
}

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    switch (info.param) {
        case Backend::Sqlite:
            return "Sqlite";
        case Backend::Postgres:
            return "Postgres";
        case Backend::PostgresOdbc:
            return "PostgresOdbc";
    }
    return "?";
}

}  // namespace ostrivan::test
