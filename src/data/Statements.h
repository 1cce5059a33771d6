/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace ostrivan::data {

// SQL built from names that come from a template or a caller, by the rules of the connection's
// driver. The names must have been checked already (letters, digits and "_", up to two owners).

// `name` quoted part by part: "dbo"."v_workers" on PostgreSQL and SQL Server, [dbo].[v_workers] on
// SQLite, where a double-quoted name that matches no column would be taken as a text.
QString quotedName(const QString& name, const QSqlDatabase& db);

// Whether the database has a table or view of that name (the last part compared alone too, as
// servers list tables without their owner), without regard to case.
bool databaseHas(const QSqlDatabase& db, const QString& name);

// SELECT * FROM <location> WHERE <field> = ? AND ... ORDER BY <field>, ...: one "?" per field of
// `equalFields`, in order.
QString selectStatement(const QString& location, const QStringList& equalFields, const QStringList& orderBy,
                        const QSqlDatabase& db);

// A template's own query as the driver takes it: SQLite has no parenthesised SELECT of its own, so
// there it is read as a sub-query ("SELECT * FROM (<query>)"); QPSQL takes it as written (the query
// numbers its "?" marks by PostgreSQL's reading); ODBC too, but a ":name" in a dollar-quoted text
// is an error there, as Qt's driver would bind it.
// Throws ostrivan::Error.
QString commandStatement(const QString& query, const QSqlDatabase& db);

}  // namespace ostrivan::data
