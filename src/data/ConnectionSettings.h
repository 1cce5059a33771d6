/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

#include "data/InitString.h"

namespace ostrivan::data {

// What a Qt SQL connection needs, mapped from an initstring's provider and keys.
struct ConnectionSettings {
    QString provider;      // as the initstring names it
    QString driver;        // Qt SQL driver: QSQLITE, QODBC or QPSQL
    QString databaseName;  // SQLite file, PostgreSQL database, or the whole ODBC connection string
    QString hostName;
    int port = -1;
    QString userName;
    QString password;  // never part of any message
    QString connectOptions;
    QString target;  // what is reached, for messages: server and database, DSN, or file

    // Providers: SQLOLEDB[.n], SQLNCLI*, MSOLEDBSQL* (SQL Server over FreeTDS), MSDASQL[.n] (ODBC),
    // SQLite, PostgreSQL. Relative SQLite files are taken from `dataLinkFolder`.
    // Throws ostrivan::Error (never showing the password) for what cannot be reached here.
    static ConnectionSettings fromInitString(const InitString& init, const QString& dataLinkFolder);

    // Seconds a log-in may take when the initstring gives no Connect Timeout.
    static constexpr int DefaultConnectTimeout = 15;
};

// `text` with every copy of `secret` replaced by "***", for driver messages that echo what they
// got; a copy that is only a piece of a longer ASCII word ("x" in "expired") stays as it is.
QString withoutSecret(QString text, const QString& secret);

}  // namespace ostrivan::data
