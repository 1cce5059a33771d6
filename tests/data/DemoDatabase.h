#pragma once

#include <gtest/gtest.h>
#include <QString>
#include <QStringList>

#include <string>

namespace ostrivan::test {

// The demo database, built once per test program by demo/make-demo.sh (real sqlite3) in a
// temporary folder: maint.db and drive_c/valmo/orbeck.UDL.
QString demoFolder();
inline QString demoDatabase() {
    return demoFolder() + QStringLiteral("/maint.db");
}
inline QString demoDriveC() {
    return demoFolder() + QStringLiteral("/drive_c");
}

// Writes a data link file as Windows does (UTF-16LE, BOM) holding `initString`.
void writeDataLink(const QString& path, const QString& initString);

// The initstring that reaches the tests' private PostgreSQL server (services/postgres.env) through
// QPSQL, or through ODBC with the psqlODBC driver named by its path; empty when it is not running.
QString postgresInitString(const QString& database, bool viaOdbc);

// Runs SQL on the tests' PostgreSQL server as its owner role (QPSQL); "" or what failed.
QString runPostgres(const QString& database, const QStringList& statements);

// A copy of the demo database on the tests' PostgreSQL server (from its template), dropped again when
// this goes, for cases that lock or change tables other test programs read at the same time.
class PostgresCopy {
public:
    PostgresCopy();
    ~PostgresCopy();
    PostgresCopy(const PostgresCopy&) = delete;
    PostgresCopy& operator=(const PostgresCopy&) = delete;
    const QString& name() const { return name_; }

private:
    QString name_;
};

// The same reading rules hold on every database the layer reaches: tests run on each of these.
enum class Backend { Sqlite, Postgres, PostgresOdbc };
std::string backendName(const ::testing::TestParamInfo<Backend>& info);

}  // namespace ostrivan::test
