/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <libpq-fe.h>

#include <QByteArray>
#include <QString>

namespace ostrivan::test {

// How PostgreSQL's own parser reads a text, asked by preparing it (Parse, nothing runs): one
// statement, several (the server refuses them in one Parse), or not at all (another error).
enum class ServerReading { OneStatement, Several, Invalid };
ServerReading serverReading(PGconn* connection, const QByteArray& text, QString* message = nullptr);

// A libpq connection to the tests' private server (services/postgres.env), or null; the caller
// finishes it (PQfinish).
PGconn* connectToTestServer(const QString& host, const QString& port, const QString& user,
                            const QString& password, const QString& database);

}  // namespace ostrivan::test
