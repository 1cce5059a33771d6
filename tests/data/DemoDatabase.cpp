#include "DemoDatabase.h"

#include <gtest/gtest.h>
#include <QAtomicInt>
#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "data/DataLinkFile.h"

namespace ostrivan::test {

QString demoFolder() {
    static QTemporaryDir dir;
    static bool built = false;
    if (!built) {
        QProcess make;
        make.start(QStringLiteral("bash"), {sourceDir() + QStringLiteral("/demo/make-demo.sh"), dir.path()});
        const bool finished = make.waitForFinished(60000);
        if (!finished || make.exitCode() != 0)
            ADD_FAILURE() << "make-demo.sh failed: " << make.readAllStandardError().toStdString();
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

QString runPostgres(const QString& database, const QStringList& statements) {
    static QAtomicInt counter;
    const QString name = QStringLiteral("test-admin-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(serviceSetting(QStringLiteral("postgres"), QStringLiteral("HOST")));
        db.setPort(serviceSetting(QStringLiteral("postgres"), QStringLiteral("PORT")).toInt());
        db.setUserName(serviceSetting(QStringLiteral("postgres"), QStringLiteral("USER")));
        db.setPassword(serviceSetting(QStringLiteral("postgres"), QStringLiteral("PASSWORD")));
        db.setDatabaseName(database);
        if (!db.open()) failure = db.lastError().text();
        for (const QString& sql : statements) {
            QSqlQuery q(db);
            if (failure.isEmpty() && !q.exec(sql)) failure = sql + u' ' + q.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return failure;
}

PostgresCopy::PostgresCopy() {
    static int counter = 0;
    name_ = QStringLiteral("data_copy_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    const QString failure = runPostgres(
        QStringLiteral("maint"),
        {QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
             .arg(name_, serviceSetting(QStringLiteral("postgres"), QStringLiteral("TEMPLATE")))});
    if (!failure.isEmpty()) ADD_FAILURE() << failure.toStdString();
}

PostgresCopy::~PostgresCopy() {
    runPostgres(QStringLiteral("maint"),
                {QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_)});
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
