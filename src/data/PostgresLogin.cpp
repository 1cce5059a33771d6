// SPDX-License-Identifier: Apache-2.0
#include "data/PostgresLogin.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QString>

#include <poll.h>

#include "app/Error.h"
#include "data/ConnectionSettings.h"
#include "data/LibPq.h"
#include "data/QueryCancel.h"

namespace ostrivan::data {

namespace {

// A value in libpq's connection string, quoted as QPSQL quotes it.
QString quoted(QString value) {
    // Backslashes go first; otherwise the ones added before quotes would be doubled themselves.
    // a'b comes out as 'a\'b'.
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + value + u'\'';
}

// QPSQL's connection string for the same settings.
QByteArray connectionString(const ConnectionSettings& s) {
    QString text;
    if (!s.hostName.isEmpty()) text += QStringLiteral("host=") + quoted(s.hostName);
    if (!s.databaseName.isEmpty()) text += QStringLiteral(" dbname=") + quoted(s.databaseName);
    if (!s.userName.isEmpty()) text += QStringLiteral(" user=") + quoted(s.userName);
    if (!s.password.isEmpty()) text += QStringLiteral(" password=") + quoted(s.password);
    if (s.port != -1) text += QStringLiteral(" port=") + quoted(QString::number(s.port));
    // Qt separates options with ";", libpq with blanks.
    if (!s.connectOptions.isEmpty()) text += u' ' + QString(s.connectOptions).replace(u';', u' ');
    return text.toUtf8();
}

}  // namespace

void awaitPostgresLogin(const ConnectionSettings& settings, const QueryCancel& cancel) {
    const LibPq& pq = libpq();
    static const QRegularExpression timeoutOption(QStringLiteral("connect_timeout=(\\d+)"));
    const QRegularExpressionMatch m = timeoutOption.match(settings.connectOptions);
    // Seconds become milliseconds, widened to 64 bits before the multiplication so that a large
    // timeout cannot overflow an int.
    const qint64 limit =
        qint64(m.hasMatch() ? m.captured(1).toInt() : ConnectionSettings::DefaultConnectTimeout) * 1000;
    const QByteArray text = connectionString(settings);
    PGconn* login = pq.PQconnectStart(text.constData());
    // libpq gives null only when it has no memory for the connection, so there is nothing to
    // finish here.
    if (!login) return;
    QElapsedTimer clock;
    clock.start();
    // libpq asks that a fresh connection be treated as if its last poll had answered "writing":
    // the first wait is for a writable socket.
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (pq.PQstatus(login) != CONNECTION_BAD && status != PGRES_POLLING_OK &&
           status != PGRES_POLLING_FAILED && clock.elapsed() < limit) {
        if (cancel.cancelled()) {
            // Nothing else owns the connection, so it must be finished before the throw.
            pq.PQfinish(login);
            throw Error(QueryCancel::message());
        }
        // A short wait at a time, so that a cancel is seen soon.
        pollfd socket{pq.PQsocket(login), short(status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        // The socket is fetched anew each round because libpq may change it between polls, for
        // instance when it tries another address.
        if (socket.fd < 0) break;
        // A wait that times out or is interrupted leaves the status as it was, and the next round
        // waits for the same event.
        if (::poll(&socket, 1, 50) > 0) status = pq.PQconnectPoll(login);
    }
    pq.PQfinish(login);
    // Catches a cancel that came after the loop's last check, so the caller does not go on to a
    // log-in that cannot be stopped.
    if (cancel.cancelled()) throw Error(QueryCancel::message());
}

}  // namespace ostrivan::data
