// SPDX-License-Identifier: Apache-2.0
#include "data/Statements.h"

#include <QSqlDriver>

#include "app/Error.h"
#include "data/SqlText.h"

namespace ostrivan::data {

namespace {

bool isSqlite(const QSqlDatabase& db) {
    return db.driverName() == u"QSQLITE";
}

// The first character of the statement after blanks and comments, or a null character.
QChar firstCharacter(const QString& sql) {
    for (qsizetype i = 0; i < sql.size(); ++i) {
        if (sql[i].isSpace()) continue;
        if (sql.mid(i, 2) == u"--") {
            i = sql.indexOf(u'\n', i);
            if (i < 0) break;
            continue;
        }
        if (sql.mid(i, 2) == u"/*") {
            i = sql.indexOf(QStringLiteral("*/"), i + 2);
            if (i < 0) break;
            ++i;
            continue;
        }
        return sql[i];
    }
    return {};
}

}  // namespace

QString quotedName(const QString& name, const QSqlDatabase& db) {
    const bool sqlite = isSqlite(db);
    QStringList parts = name.split(u'.');
    for (QString& part : parts)
        part = sqlite ? u'[' + part + u']' : db.driver()->escapeIdentifier(part, QSqlDriver::TableName);
    return parts.join(u'.');
}

bool databaseHas(const QSqlDatabase& db, const QString& name) {
    const QString last = name.section(u'.', -1);
    for (const QString& table : db.tables(QSql::AllTables))
        if (table.compare(name, Qt::CaseInsensitive) == 0 ||
            table.section(u'.', -1).compare(last, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString selectStatement(const QString& location, const QStringList& equalFields, const QStringList& orderBy,
                        const QSqlDatabase& db) {
    QString sql = QStringLiteral("SELECT * FROM ") + quotedName(location, db);
    QStringList conditions;
    for (const QString& field : equalFields) conditions << quotedName(field, db) + QStringLiteral(" = ?");
    if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    QStringList order;
    for (const QString& field : orderBy) order << quotedName(field, db);
    if (!order.isEmpty()) sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    return sql;
}

QString commandStatement(const QString& query, const QSqlDatabase& db) {
    const bool postgres = db.driverName() == u"QPSQL";
    // Qt takes ":name" outside '...' and "..." for a named parameter on the ODBC driver,
    // dollar-quoted texts included ("$$10:30$$" would print "10?"): refused, not printed wrong.
    // QPSQL statements go to the server without Qt reading them.
    if (!isSqlite(db) && !postgres && scanSql(query, SqlDialect::PostgreSQL).nameInDollarQuote)
        throw Error(
            QStringLiteral("语句的美元引号文本($$...$$)里有“:名称”(如 10:30),Qt 的数据库驱动会把它当成参数;"
                           "请改用普通的引号 '...'"));
    if (!isSqlite(db) || firstCharacter(query) != u'(') return query;
    // On lines of their own, so that a comment ending the query cannot take the ")" with it.
    return QStringLiteral("SELECT * FROM (\n") + query + QStringLiteral("\n)");
}

}  // namespace ostrivan::data
