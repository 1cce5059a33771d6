// SPDX-License-Identifier: Apache-2.0
// How many statements a text holds, read by each server's rules; on the tests' PostgreSQL server the
// reading is held against the server's own parse of the same text: nothing read as one statement
// here may be several there.
#include <gtest/gtest.h>

#include <QString>

#include "TestSupport.h"
#include "data/SqlText.h"

#ifdef OSTRIVAN_WITH_POSTGRES
#include "PostgresParse.h"
#endif

using ostrivan::data::scanSql;
using ostrivan::data::SqlDialect;

namespace {

// Texts whose quotes, comments and names the three servers read differently.
const struct HardText {
    const char* sql;
    bool severalOnPostgres;  // read as more than one statement by PostgreSQL's rules
    bool severalOnSqlite;
    bool severalOnSqlServer;
} kHardTexts[] = {
    // An array subscript is no quoted name on PostgreSQL: the "]" in the text moves nothing.
    {"SELECT (ARRAY[1])[length(']')] AS a; COMMIT; BEGIN READ WRITE; DELETE FROM prjconf; COMMIT; "
     "SELECT 'x' AS \"TeamNm\"",
     true, false, false},
    // PostgreSQL and SQL Server end a "--" comment at a carriage return too; SQLite at a line feed only.
    {"SELECT 'x' AS \"TeamNm\" --\r; COMMIT; BEGIN READ WRITE; DELETE FROM prjconf; COMMIT", true, false, true},
    {"SELECT 1 --\n; DELETE FROM prjconf", true, true, true},
    {"SELECT 1 -- a note; DELETE FROM prjconf\n", false, false, false},
    // Nested comments: PostgreSQL and SQL Server count them, SQLite ends at the first "*/".
    {"SELECT 1 /* /* */ ; DELETE FROM prjconf */", false, true, false},
    {"SELECT 1 /* /* */ */ ; DELETE FROM prjconf", true, true, true},
    // E'...' takes backslash escapes; a plain '...' does not (standard_conforming_strings on).
    {"SELECT E'a\\'; DELETE FROM prjconf; --'", false, true, true},
    {"SELECT e'\\\\'; DELETE FROM prjconf", true, true, true},
    {"SELECT 'it''s;' ; SELECT 2", true, true, true},
    // Dollar quotes, tagged and plain, and names that hold "$".
    {"SELECT $$;$$, $a$ $$; $a$", false, true, true},
    {"SELECT $a$ ; $b$ ; $a$", false, true, true},
    {"SELECT a$b$c FROM (SELECT 1 AS a$b$c) t; SELECT 2", true, true, true},
    {"SELECT $1; SELECT 2", true, true, true},
    // Quoted names: U&"...", [...] (SQLite and SQL Server), `...` (SQLite).
    {"SELECT U&\"a;b\" FROM (SELECT 1 AS \"a;b\") t", false, false, false},
    {"SELECT U&'d\\0061t;' AS v", false, false, false},
    {"SELECT [a;b] FROM t", true, false, false},
    {"SELECT `a;b` FROM t", true, false, true},
    {"SELECT B'1010', X'1F'; SELECT 2", true, true, true},
    {"SELECT 1 AS \"a;b\" ;  ", false, false, false},
    {"SELECT 1;;", true, true, true},
};

TEST(SqlText, EachServerReadsItsOwnQuotesAndComments) {
    for (const HardText& t : kHardTexts) {
        SCOPED_TRACE(t.sql);
        const QString sql = QString::fromUtf8(t.sql);
        EXPECT_EQ(scanSql(sql, SqlDialect::PostgreSQL).moreThanOne, t.severalOnPostgres);
        EXPECT_EQ(scanSql(sql, SqlDialect::SQLite).moreThanOne, t.severalOnSqlite);
        EXPECT_EQ(scanSql(sql, SqlDialect::SqlServer).moreThanOne, t.severalOnSqlServer);
    }
}

// The "?" marks outside quoted texts and comments, and where the closing ";" stands.
TEST(SqlText, MarksAndTheEndOutsideQuotesAndComments) {
    const QString sql = QStringLiteral("SELECT '?', $$?$$, \"?\" -- ?\n FROM t WHERE a = ? /* ? */ AND b = ?;");
    const ostrivan::data::SqlShape pg = scanSql(sql, SqlDialect::PostgreSQL);
    EXPECT_EQ(pg.marks.size(), 2);
    EXPECT_TRUE(pg.markInDollarQuote);
    EXPECT_EQ(pg.end, sql.size() - 1);
    EXPECT_FALSE(pg.moreThanOne);
    // SQLite has no dollar quotes: "$$?$$" holds a mark of its own there.
    EXPECT_EQ(scanSql(sql, SqlDialect::SQLite).marks.size(), 3);
    // Where the server's standard_conforming_strings decides where a text ends, it is said.
    EXPECT_TRUE(scanSql(QStringLiteral("SELECT 'a\\' AS x"), SqlDialect::PostgreSQL).settingDependent);
    EXPECT_FALSE(scanSql(QStringLiteral("SELECT 'a\\\\b' AS x"), SqlDialect::PostgreSQL).settingDependent);
    EXPECT_TRUE(scanSql(QStringLiteral("SELECT 'open"), SqlDialect::PostgreSQL).unterminated);
}

#ifdef OSTRIVAN_WITH_POSTGRES
// The server's own parse of every hard text agrees with PostgreSQL's reading here.
// A text is declared as a cursor's query only where "DECLARE c NO SCROLL CURSOR FOR <text>" can mean
// that query alone; anything else keeps the plain statement.
TEST(SqlText, OnlyAQueryIsDeclaredForACursor) {
    const struct {
        const char* sql;
        bool declarable;
    } cases[] = {
        {"SELECT worker_nm FROM prjrepairman WHERE maintain_id = ?", true},
        {"  -- the workers\r\n/* of /* an */ order */ select 1", true},
        {"((VALUES (1), (2)))", true},
        {"TABLE prjconf", true},
        {"WITH t AS (SELECT 1 AS v) SELECT v FROM t -- by v", true},
        {"SELECT id FROM prjmaintain FOR UPDATE", false},
        {"WITH d AS (DELETE FROM prjconf RETURNING 1) SELECT * FROM d", false},
        {"WITH d AS (UPDATE prjconf SET a = 1 RETURNING 1) SELECT * FROM d", false},
        {"SELECT 1 INTO TEMP t", false},
        {"SELECT 1; SELECT 2", false},
        {"SELECT 1;", false},
        {"SELECT 'it\\'' AS v", false},  // where it ends is the session's to say
        {"SELECT 'open", false},
        {"SELECT 1 /* open", false},
        {"SHOW server_version", false},
        {"EXPLAIN SELECT 1", false},
        {"DECLARE x CURSOR FOR SELECT 1", false},
        {"FETCH ALL FROM x", false},
        {"CLOSE x", false},
        {"1 SELECT 1", false},
        {"E'x' SELECT 1", false},
        {") SELECT 1", false},
        {"", false},
        {"-- SELECT 1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(ostrivan::data::declarableQuery(QString::fromUtf8(c.sql)), c.declarable);
    }
}

TEST(SqlTextOnPostgres, TheServerReadsTheHardTextsAsWeDo) {
    using ostrivan::test::ServerReading;
    using ostrivan::test::serviceSetting;
    PGconn* connection = ostrivan::test::connectToTestServer(
        serviceSetting("postgres", "SOCKET"), serviceSetting("postgres", "PORT"), serviceSetting("postgres", "USER"),
        serviceSetting("postgres", "PASSWORD"), QStringLiteral("maint"));
    ASSERT_NE(connection, nullptr) << "the test PostgreSQL server is not running (fixture postgres)";
    for (const HardText& t : kHardTexts) {
        SCOPED_TRACE(t.sql);
        QString message;
        const ServerReading reading = ostrivan::test::serverReading(connection, QByteArray(t.sql), &message);
        if (t.severalOnPostgres) {
            // Read here as several: the server refuses the text whole, as several or as invalid
            // ("SELECT 1;;" is one statement to it: read here as more, which only refuses).
            if (QByteArray(t.sql) != "SELECT 1;;") {
                EXPECT_NE(reading, ServerReading::OneStatement) << message.toStdString();
            }
        } else {
            EXPECT_NE(reading, ServerReading::Several) << message.toStdString();
        }
    }
    PQfinish(connection);
}
#endif

}  // namespace
