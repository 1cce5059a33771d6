// SPDX-License-Identifier: Apache-2.0
#include "data/ReadTransaction.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include "app/BoundedText.h"
#include "app/Error.h"
#include "data/ADOConnection.h"

namespace ostrivan::data {

namespace {

// Runs one statement of the layer's own; "" or the server's message.
QString run(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    return query.exec(sql) ? QString() : query.lastError().text().trimmed();
}

}  // namespace

ReadTransaction::ReadTransaction(ADOConnection& connection) : connection_(connection) {
    if (!connection.connected()) connection.open();
    QSqlDatabase db = connection.database();
    QString failure;
    if (db.driverName() == u"QPSQL") {
        // Qt's own BEGIN knows no access mode; the statement's does, before anything else runs.
        failure = run(db, QStringLiteral("BEGIN TRANSACTION READ ONLY"));
    } else if (db.driver()->hasFeature(QSqlDriver::Transactions)) {
        driverTransaction_ = db.transaction();
        if (!driverTransaction_)
            failure = db.lastError().text().trimmed();
        else if (connection.serverName() == u"PostgreSQL")
            // psqlODBC begins the transaction with the first statement: this one, so it holds for all.
            failure = run(db, QStringLiteral("SET TRANSACTION READ ONLY"));
    }
    if (!failure.isEmpty()) {
        if (driverTransaction_) db.rollback();
        driverTransaction_ = false;
        throw Error(connection.scrub(QStringLiteral("数据库连接(%1)不能开始只读的读取: %2")
                                         .arg(connection.target(), bounded(connection.scrub(failure)))));
    }
    connection.setInReadTransaction(true);
}

ReadTransaction::~ReadTransaction() {
    // A destructor that throws ends the process; a rollback that cannot even be sent (no memory
    // left) is done by the server when the call's connection closes.
    connection_.setInReadTransaction(false);
    try {
        if (!connection_.connected()) return;
        QSqlDatabase db = connection_.database();
        if (db.driverName() == u"QPSQL")
            run(db, QStringLiteral("ROLLBACK"));
        else if (driverTransaction_)
            db.rollback();
    } catch (...) {
    }
}

}  // namespace ostrivan::data
