/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <gtest/gtest.h>
#include <QString>
#include <QStringList>

#include <string>

#include "PostgresCopy.h"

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

// The same reading rules hold on every database the layer reaches: tests run on each of these.
enum class Backend { Sqlite, Postgres, PostgresOdbc };
std::string backendName(const ::testing::TestParamInfo<Backend>& info);

}  // namespace ostrivan::test
