/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QSqlDatabase>
#include <QString>

#include "data/ConnectionSettings.h"

namespace ostrivan::data {

// One database connection, set up as ADO takes it: a connection string "FILE NAME=<data link file>"
// (a Windows path is looked up under the drive-C folder) or the initstring itself.
// Each open connection is a Qt SQL connection of its own name, removed again on close.
class ADOConnection {
public:
    ADOConnection() = default;
    ~ADOConnection();
    ADOConnection(const ADOConnection&) = delete;
    ADOConnection& operator=(const ADOConnection&) = delete;

    void setConnectionString(const QString& connectionString) {
        connectionString_ = connectionString;
        dataLinkFile_.clear();
    }
    QString connectionString() const { return connectionString_; }
    // Connects through the data link file at `path` (a Windows path is looked up under the drive-C
    // folder), as "FILE NAME=<path>" does, with nothing to quote. Replaces the connection string.
    void setDataLinkFile(const QString& path) {
        dataLinkFile_ = path;
        connectionString_.clear();
    }
    // There is no log-in dialog here; the credentials come from the data link file alone.
    void setLoginPrompt(bool prompt) { loginPrompt_ = prompt; }
    bool loginPrompt() const { return loginPrompt_; }

    // Reads the data link file, connects; throws ostrivan::Error with the driver's own message.
    void open();
    void close();
    bool connected() const { return !connectionName_.isEmpty(); }

    // The settings the connection string maps to (reads the data link file; does not connect).
    ConnectionSettings settings() const;
    // The open Qt SQL connection (invalid when closed).
    QSqlDatabase database() const;
    // Driver messages with the password taken out.
    QString scrub(const QString& text) const { return withoutSecret(text, password_); }
    // What is reached, for messages ("SQL Server db1,1433 数据库 maint").
    QString target() const { return target_; }
    // The server behind the open connection: "PostgreSQL", "SQLite", or what ODBC names
    // ("Microsoft SQL Server"); empty when closed.
    QString serverName() const { return serverName_; }
    // Whether a ReadTransaction holds the connection's reads now (set by ReadTransaction alone).
    bool inReadTransaction() const { return readTransactions_ > 0; }
    void setInReadTransaction(bool inside) { readTransactions_ += inside ? 1 : -1; }

private:
    ConnectionSettings settingsOf(const QString& fileName, const InitString& given) const;

    QString connectionString_;
    QString dataLinkFile_;
    QString serverName_;
    bool loginPrompt_ = false;
    QString connectionName_;
    QString password_;
    QString target_;
    int readTransactions_ = 0;
};

}  // namespace ostrivan::data
