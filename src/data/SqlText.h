/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace ostrivan::data {

// Whose rules a statement's text is read by: quotes, quoted names and comments differ.
// PostgreSQL: '...' (E'...' with backslash escapes), "..." and U&"...", $tag$...$tag$, -- to CR or
// LF, nested /* */; "[" is an array subscript. SQLite: '...', "...", [...], `...`, -- to LF,
// /* */ not nested. SQL Server: '...', "...", [...] ("]]" inside), -- to CR or LF, nested /* */.
enum class SqlDialect { PostgreSQL, SQLite, SqlServer };

// What a statement holds outside quoted texts, quoted names and comments, read by one dialect's
// rules: its words, its "?" marks, and where a ";" ends it. An early, friendly reading only: what
// the server runs is the server's own reading (one statement on PostgreSQL is enforced by it).
struct SqlShape {
    QStringList words;               // upper case, in order
    QList<qsizetype> marks;          // where each "?" stands
    qsizetype end = -1;              // where the ";" that ends the statement stands, or -1
    bool moreThanOne = false;        // something other than blanks and comments follows that ";"
    bool unterminated = false;       // a quoted text, name or comment runs to the end of the text
    bool markInDollarQuote = false;  // a dollar-quoted text holds a "?"
    bool nameInDollarQuote = false;  // a dollar-quoted text holds a ":name" ("10:30" too)
    // PostgreSQL: a '...' holds a backslash before a quote, so where it ends depends on the
    // server's standard_conforming_strings.
    bool settingDependent = false;
};

SqlShape scanSql(const QString& sql, SqlDialect dialect);

// Whether `sql`, read by PostgreSQL's rules, is one query a cursor can be declared for, so that
// "DECLARE <name> NO SCROLL CURSOR FOR <sql>" is that query and nothing else: it opens (after blanks,
// comments and "(") with SELECT, VALUES, TABLE or WITH; it holds no ";", leaves nothing open, no
// '...' whose end depends on standard_conforming_strings, and none of the words that write or make
// a table (INTO, INSERT, UPDATE, DELETE, MERGE). Anything else is not declared.
bool declarableQuery(const QString& sql);

// The dialect of the server behind a Qt SQL driver name and the server's own name
// ("PostgreSQL", "SQLite", anything else through ODBC is read as SQL Server).
SqlDialect dialectOf(const QString& driverName, const QString& serverName);

}  // namespace ostrivan::data
