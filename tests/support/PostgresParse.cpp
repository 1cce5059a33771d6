// SPDX-License-Identifier: Apache-2.0
#include "PostgresParse.h"

namespace ostrivan::test {

// Opens a libpq connection to a server and asks that server how it reads a text. A connection from
// connectToTestServer can be handed to serverReading for one text after another, since each call
// clears its own result and leaves the connection to its owner.
ServerReading serverReading(PGconn* connection, const QByteArray& text, QString* message) {
    PGresult* result = PQprepare(connection, "", text.constData(), 0, nullptr);
    ServerReading reading = ServerReading::Invalid;
    if (PQresultStatus(result) == PGRES_COMMAND_OK) {
        reading = ServerReading::OneStatement;
    } else {
        const QString error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        // Several is told from other refusals by the server's English wording, so its messages
        // have to be in English.
        if (error.contains(QStringLiteral("cannot insert multiple commands into a prepared statement")))
            reading = ServerReading::Several;
        if (message) *message = error;
    }
    PQclear(result);
    return reading;
}

PGconn* connectToTestServer(const QString& host, const QString& port, const QString& user,
                            const QString& password, const QString& database) {
    const QByteArray values[] = {host.toUtf8(), port.toUtf8(), user.toUtf8(), password.toUtf8(),
                                 database.toUtf8()};
    const char* const keywords[] = {"host", "port", "user", "password", "dbname", nullptr};
    // These pointers look into `values`, which has to stay alive until the connect call returns.
    const char* const given[] = {values[0].constData(), values[1].constData(), values[2].constData(),
                                 values[3].constData(), values[4].constData(), nullptr};
    PGconn* connection = PQconnectdbParams(keywords, given, 0);
    if (PQstatus(connection) == CONNECTION_OK) return connection;
    // libpq hands back a connection object for a failed attempt too, and it has to be finished
    // here because the caller only gets null.
    PQfinish(connection);
    return nullptr;
}

}  // namespace ostrivan::test
