// SPDX-License-Identifier: Apache-2.0
#include "data/ADOConnection.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include "app/BoundedText.h"
#include "app/CallTrace.h"
#include "app/Error.h"
#include "app/WindowsPath.h"
#include "data/DataLinkFile.h"
#include "data/LibOdbc.h"
#include "data/PostgresLogin.h"
#include "data/QueryCancel.h"

namespace ostrivan::data {

namespace {

QString nextConnectionName() {
    static QAtomicInt counter;
    return QStringLiteral("ostrivan-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// The DBMS behind an ODBC connection ("PostgreSQL", "Microsoft SQL Server"), or "".
QString odbcServerName(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    const bool isHandle =
        qstrcmp(handle.typeName(), "void*") == 0 || qstrcmp(handle.typeName(), "SQLHANDLE") == 0;
    if (!handle.isValid() || !isHandle) return {};
    SQLHANDLE connection = *static_cast<const SQLHANDLE*>(handle.constData());
    SQLCHAR name[128] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(libodbc().SQLGetInfo(connection, SQL_DBMS_NAME, name, sizeof name, &length)))
        return {};
    return QString::fromLatin1(reinterpret_cast<const char*>(name));
}

// The layer only reads. psqlODBC ignores ODBC's read-only access mode, so a PostgreSQL session
// reached through it is made read-only by the server, as QPSQL's are from their connect options;
// and money is written in the C locale's form ("-$1,234.56"), which ADOQuery reads as a number.
QString prepareSession(QSqlDatabase& db, const QString& server) {
    if (db.driverName() != u"QODBC" || server != u"PostgreSQL") return {};
    for (const char* sql :
         {"SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", "SET lc_monetary = 'C'"}) {
        QSqlQuery set(db);
        if (!set.exec(QString::fromLatin1(sql))) return set.lastError().text().trimmed();
    }
    return {};
}

QString serverOf(const QSqlDatabase& db) {
    if (db.driverName() == u"QPSQL") return QStringLiteral("PostgreSQL");
    if (db.driverName() == u"QSQLITE") return QStringLiteral("SQLite");
    return odbcServerName(db);
}

}  // namespace

ADOConnection::~ADOConnection() {
    close();
}

ConnectionSettings ADOConnection::settings() const {
    if (!dataLinkFile_.isEmpty()) return settingsOf(dataLinkFile_, InitString());
    InitString given = InitString::parse(connectionString_);
    const QString fileName = given.value(QStringLiteral("File Name")).trimmed();
    if (fileName.isEmpty()) return ConnectionSettings::fromInitString(given, QString());
    return settingsOf(fileName, given);
}

ConnectionSettings ADOConnection::settingsOf(const QString& fileName, const InitString& given) const {
    // Only what is not there is missing: a folder, a FIFO or a device is refused as what it is.
    QString local = toLocalPath(fileName);
    if (!QFileInfo::exists(local)) local = resolveExistingFile(fileName, QStringLiteral("数据链接文件"));
    const QString initString = DataLinkFile::read(local, fileName);
    InitString init;
    try {
        init = InitString::parse(initString);
    } catch (const Error& e) {
        throw Error(QStringLiteral("数据链接文件 %1: %2").arg(bounded(fileName), e.message()));
    }
    // Keys written beside FILE NAME complete or override the file's.
    for (const QString& key : given.keywords())
        if (key.compare(QStringLiteral("File Name"), Qt::CaseInsensitive) != 0 &&
            key.compare(QStringLiteral("Provider"), Qt::CaseInsensitive) != 0)
            init.set(key, given.value(key));
    if (!init.contains(QStringLiteral("Provider")) && given.contains(QStringLiteral("Provider")))
        init.set(QStringLiteral("Provider"), given.value(QStringLiteral("Provider")));
    return ConnectionSettings::fromInitString(init, QFileInfo(local).absolutePath());
}

void ADOConnection::open() {
    if (connected()) return;
    QueryCancel::throwIfCancelled();
    const TracePhase phase("connect");
    const ConnectionSettings s = settings();
    // What is reached, never the password: the target is what the messages show.
    if (CallTrace* trace = CallTrace::current())
        trace->setDataSource(s.provider + QStringLiteral(": ") + s.target);
    // Qt's log-in cannot be stopped under way: a reader that can be cancelled waits for the
    // server first in a way that can.
    if (QueryCancel* cancel = QueryCancel::current(); cancel && s.driver == u"QPSQL")
        awaitPostgresLogin(s, *cancel);
    const QString name = nextConnectionName();
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(s.driver, name);
        if (!db.isValid()) {
            failure = QStringLiteral("Qt SQL 驱动 %1 不可用(提供程序 %2)").arg(s.driver, s.provider);
        } else {
            QString databaseName = s.databaseName;
            // Qt's ODBC driver puts "DSN=" in front of anything that names neither DRIVER nor SERVER.
            if (s.driver == u"QODBC" &&
                databaseName.startsWith(QStringLiteral("DSN="), Qt::CaseInsensitive) &&
                !databaseName.contains(QStringLiteral("DRIVER="), Qt::CaseInsensitive) &&
                !databaseName.contains(QStringLiteral("SERVER="), Qt::CaseInsensitive))
                databaseName = databaseName.mid(4);
            db.setDatabaseName(databaseName);
            if (!s.hostName.isEmpty()) db.setHostName(s.hostName);
            if (s.port > 0) db.setPort(s.port);
            // ODBC strings carry their own UID/PWD, written so that ';' in them survives.
            if (s.driver != u"QODBC") {
                db.setUserName(s.userName);
                db.setPassword(s.password);
            }
            db.setConnectOptions(s.connectOptions);
            if (!db.open()) {
                failure =
                    QStringLiteral("无法连接数据库(%1): %2")
                        .arg(s.target, bounded(withoutSecret(db.lastError().text().trimmed(), s.password)));
            } else if (const QString refused = prepareSession(db, serverOf(db)); !refused.isEmpty()) {
                failure = QStringLiteral("数据库连接(%1)不能设为只读: %2")
                              .arg(s.target, bounded(withoutSecret(refused, s.password)));
                db.close();
            }
        }
    }
    if (!failure.isEmpty()) {
        QSqlDatabase::removeDatabase(name);
        throw Error(withoutSecret(failure, s.password));
    }
    connectionName_ = name;
    serverName_ = serverOf(QSqlDatabase::database(name, false));
    password_ = s.password;
    target_ = s.target;
    // A log-in is not stopped under way; what was cancelled meanwhile goes no further.
    if (QueryCancel* cancel = QueryCancel::current(); cancel && cancel->cancelled()) {
        close();
        throw Error(QueryCancel::message());
    }
}

void ADOConnection::close() {
    if (!connected()) return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
    connectionName_.clear();
    serverName_.clear();
    password_.clear();
}

QSqlDatabase ADOConnection::database() const {
    return connected() ? QSqlDatabase::database(connectionName_, false) : QSqlDatabase();
}

}  // namespace ostrivan::data
