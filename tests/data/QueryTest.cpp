// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <QSize>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QTimeZone>

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

#include "DemoDatabase.h"
#include "TestSupport.h"
#include "app/Error.h"
#include "data/ADOConnection.h"
#include "data/ADOQuery.h"
#include "data/DateTimeValue.h"
#include "data/LoginRights.h"
#include "data/ReadTransaction.h"

#ifdef OSTRIVAN_WITH_POSTGRES
#include "PostgresParse.h"
#endif

using ostrivan::Error;
using ostrivan::data::ADOConnection;
using ostrivan::data::ADOQuery;
using ostrivan::data::FieldKind;

namespace {

using ostrivan::test::Backend;
using ostrivan::test::backendName;

// Holds one connection and one query per test. SetUp only sets the connection string; the
// connection is opened by the first query that needs it.
class Query : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        QString init;
        if (GetParam() == Backend::Sqlite)
            init = QStringLiteral("Provider=SQLite;Data Source=\"%1\"").arg(ostrivan::test::demoDatabase());
        else
            init = ostrivan::test::postgresInitString(QStringLiteral("maint"),
                                                      GetParam() == Backend::PostgresOdbc);
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs against an
        // empty initstring.
        ASSERT_FALSE(init.isEmpty()) << "the test PostgreSQL server is not running (fixture postgres)";
        connection.setConnectionString(init);
        query.setConnection(&connection);
    }
    // Closes the previous result first, so a test can call this several times. The parameter is
    // bound as text, which is why some statements cast it to an integer themselves.
    void run(const QString& sql, const QString& parameter) {
        query.close();
        query.setSQL(sql);
        query.setParameter(parameter);
        query.open();
    }
    // Declared before the query that points to it, so it is destroyed after the query.
    ADOConnection connection;
    ADOQuery query;
};

TEST_P(Query, FetchesEveryRowSoTheCountIsExact) {
    run(QStringLiteral("SELECT worker_nm FROM prjrepairman WHERE maintain_id = ?"), QStringLiteral("1002"));
    ASSERT_TRUE(query.active());
    // The count is right immediately after open, before any row has been visited.
    EXPECT_EQ(query.rowCount(), 25);
    int walked = 0;
    for (query.first(); !query.eof(); query.next()) ++walked;
    EXPECT_EQ(walked, 25);
    query.next();  // past the end stays at the end
    EXPECT_TRUE(query.eof());
    // Reading a field beyond the last row gives an empty text and does not throw.
    EXPECT_EQ(query.fieldAsString(QStringLiteral("worker_nm")), QString());
}

// Ten thousand rows: a text that repeats (kept once), a text on each row (kept one after another,
// past the first few thousand), NULLs among them and numbers; every row reads back as it was.
TEST_P(Query, ManyRowsReadBackEachAsItWas) {
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < CAST(? AS INTEGER))"
                       " SELECT CASE i % 3 WHEN 0 THEN '电工' WHEN 1 THEN '钳工' ELSE '' END AS team,"
                       " CASE WHEN i % 7 = 0 THEN NULL ELSE '王' || i END AS name, i AS n,"
                       " CAST((i % 4) * 1.25 AS NUMERIC(6,2)) AS hours FROM n ORDER BY i"),
        QStringLiteral("9999"));
    ASSERT_EQ(query.rowCount(), 10000);
    const QString teams[] = {QStringLiteral("电工"), QStringLiteral("钳工"), QString()};
    // A few hours over many rows (kept once each), every row reading its own.
    const QString hours[] = {QStringLiteral("0"), QStringLiteral("1.25"), QStringLiteral("2.5"), QStringLiteral("3.75")};
    int i = 0, wrong = 0;
    for (query.first(); !query.eof(); query.next(), ++i) {
        const QVariant name = query.fieldValue(query.fieldIndex(QStringLiteral("name")));
        const bool right = query.fieldAsString(QStringLiteral("team")) == teams[i % 3] &&
                           (i % 7 == 0 ? name.isNull() : name.toString() == QStringLiteral("王%1").arg(i)) &&
                           query.fieldValue(query.fieldIndex(QStringLiteral("n"))).toLongLong() == i &&
                           query.fieldAsString(QStringLiteral("hours")) == hours[i % 4];
        if (!right && ++wrong <= 3) ADD_FAILURE() << "row " << i << ": " << name.toString().toStdString();
    }
    EXPECT_EQ(i, 10000);
    EXPECT_EQ(wrong, 0);
}

// A statement the server fails after thousands of rows (an integer overflow on the row it
// reaches then) leaves no rows behind, half-kept or otherwise: the server's message, the query
// closed and empty, and the next statement on the same connection reads its rows.
TEST_P(Query, AFailureAfterThousandsOfRowsKeepsNoneAndTheNextStatementRuns) {
    try {
        run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999)"
                           " SELECT '工人' || i AS name, CASE WHEN i < CAST(? AS INTEGER) THEN i"
                           " ELSE abs(-9223372036854775807 - 1 + i - i) END AS n FROM n"),
            QStringLiteral("7000"));
        FAIL() << "the overflow went through";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("数据库拒绝了查询"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("overflow"), Qt::CaseInsensitive) ||
                    e.message().contains(QStringLiteral("out of range")))
            << e.what();
    }
    EXPECT_FALSE(query.active());
    EXPECT_EQ(query.rowCount(), 0);
    EXPECT_TRUE(query.eof());
    run(QStringLiteral("SELECT worker_nm FROM prjrepairman WHERE maintain_id = ? ORDER BY worker_nm"),
        QStringLiteral("1002"));
    EXPECT_EQ(query.rowCount(), 25);
}

// Decimals in their normal form whatever the server hands over: SQLite gives doubles, PostgreSQL
// exact text with its scale ("6.50", "0.0").
TEST_P(Query, DecimalsComeOutInTheirNormalForm) {
    // column1 fixes the order and column2 holds the number under test. The condition is true for
    // each row; it is there to give the fixture's single parameter a place.
    run(QStringLiteral(
            "SELECT column2 AS v FROM (VALUES (1, 8.0), (2, 6.50), (3, 0.25), (4, -0.0), (5, 100.0),"
            " (6, -3.750), (7, 0.0000001), (8, -0.5), (9, 1000000.25)) AS t"
            " WHERE CAST(? AS INTEGER) = 0 ORDER BY column1"),
        QStringLiteral("0"));
    ASSERT_EQ(query.rowCount(), 9);
    EXPECT_EQ(query.fieldKind(0), FieldKind::Decimal);
    QStringList values;
    for (query.first(); !query.eof(); query.next()) values << query.fieldAsString(QStringLiteral("v"));
    // The normal form has no trailing zeros, no sign on zero and no exponent: 6.50 becomes 6.5,
    // -0.0 becomes 0, and 0.0000001 is written out.
    EXPECT_EQ(values,
              (QStringList{"8", "6.5", "0.25", "0", "100", "-3.75", "0.0000001", "-0.5", "1000000.25"}));
}

TEST_P(Query, NumbersComeOutExactAndKeepTheirKind) {
    run(QStringLiteral("SELECT manhour, maintain_id FROM prjrepairman WHERE maintain_id = ?"),
        QStringLiteral("1001"));
    ASSERT_EQ(query.rowCount(), 3);
    const int manhour = query.fieldIndex(QStringLiteral("manhour"));
    EXPECT_EQ(query.fieldKind(manhour), FieldKind::Decimal);
    EXPECT_EQ(query.fieldKind(query.fieldIndex(QStringLiteral("maintain_id"))), FieldKind::Integer);
    QStringList hours;
    for (query.first(); !query.eof(); query.next()) hours << query.fieldAsString(QStringLiteral("manhour"));
    EXPECT_EQ(hours, (QStringList{"8", "6.5", "2.25"}));
    query.first();
    // The raw value of a decimal is its text, not a double, so no digits are lost on the way to
    // the caller.
    EXPECT_EQ(query.fieldValue(manhour), QVariant(QStringLiteral("8")));
    EXPECT_EQ(query.fieldAsString(QStringLiteral("maintain_id")), QStringLiteral("1001"));

    run(QStringLiteral("SELECT amount FROM prjmaterial WHERE maintain_id = ?"), QStringLiteral("1003"));
    // open leaves the query on its first row, as the reads directly after run elsewhere show, so
    // this moves to the second.
    query.next();
    EXPECT_EQ(query.fieldAsString(QStringLiteral("AMOUNT")), QStringLiteral("1234.56"));

    // NULL stays NULL, not 0, and a column of NULLs alone keeps its kind: order 1010's amounts.
    run(QStringLiteral("SELECT amount, material_nums FROM prjmaterial WHERE maintain_id = ? ORDER BY material_id"),
        QStringLiteral("1010"));
    ASSERT_EQ(query.rowCount(), 2);
    // Both amounts are NULL, so the kind has to come from the column and not from a value in it.
    EXPECT_EQ(query.fieldKind(0), FieldKind::Decimal);
    EXPECT_EQ(query.fieldKind(1), FieldKind::Decimal);
    QStringList amounts, quantities;
    for (query.first(); !query.eof(); query.next()) {
        EXPECT_TRUE(query.fieldValue(0).isNull());
        amounts << query.fieldAsString(QStringLiteral("amount"));
        quantities << query.fieldAsString(QStringLiteral("material_nums"));
    }
    EXPECT_EQ(amounts, (QStringList{"", ""}));
    // The first quantity is NULL and reads as an empty text, the second is 20.
    EXPECT_EQ(quantities, (QStringList{"", "20"}));
}

TEST_P(Query, DateTimesReadAsDaysSince18991230AndNullAsZero) {
    run(QStringLiteral("SELECT begin_dt, plan_dt FROM prjmaintain WHERE id = ?"), QStringLiteral("1001"));
    EXPECT_EQ(query.fieldKind(0), FieldKind::DateTime);
    // 2024-03-05 is day 45356 counted from 1899-12-30, and 08:30 is 8.5 of 24 hours.
    EXPECT_DOUBLE_EQ(query.fieldAsDateTime(QStringLiteral("begin_dt")), 45356.0 + 8.5 / 24);
    EXPECT_EQ(query.fieldAsString(QStringLiteral("begin_dt")), QStringLiteral("2024-03-05 08:30:00"));
    run(QStringLiteral("SELECT begin_dt FROM prjmaintain WHERE id = ?"), QStringLiteral("1007"));
    EXPECT_EQ(query.fieldAsDateTime(QStringLiteral("begin_dt")), 100.0);
    run(QStringLiteral("SELECT begin_dt FROM prjmaintain WHERE id = ?"), QStringLiteral("1008"));
    // Order 1008 begins one minute before day 100, the date of order 1007. The strict comparison
    // makes sure that this minute, 1/1440 of a day, is not rounded away.
    EXPECT_LT(query.fieldAsDateTime(QStringLiteral("begin_dt")), 100.0);
    EXPECT_NEAR(query.fieldAsDateTime(QStringLiteral("begin_dt")), 100.0 - 1.0 / 1440, 1e-9);
    run(QStringLiteral("SELECT begin_dt, site FROM prjmaintain WHERE id = ?"), QStringLiteral("1005"));
    // A NULL date reads as 0.0, the same number as the day 1899-12-30 itself; the text form below
    // is empty and so tells the two apart.
    EXPECT_EQ(query.fieldAsDateTime(QStringLiteral("begin_dt")), 0.0);
    EXPECT_EQ(query.fieldAsString(QStringLiteral("begin_dt")), QString());
}

TEST_P(Query, NoRowsReadsEmptyAndZero) {
    run(QStringLiteral("SELECT site, begin_dt FROM prjmaintain WHERE id = ?"), QStringLiteral("99999"));
    EXPECT_TRUE(query.active());
    EXPECT_EQ(query.rowCount(), 0);
    EXPECT_TRUE(query.eof());
    EXPECT_EQ(query.fieldAsString(QStringLiteral("site")), QString());
    EXPECT_EQ(query.fieldAsDateTime(QStringLiteral("begin_dt")), 0.0);
    // The columns are known even without rows, so a known field reads as empty while a misspelled
    // name is still an error.
    EXPECT_THROW(query.fieldAsString(QStringLiteral("no_such_field")), Error);
}

TEST_P(Query, FieldsByNameWithoutCaseTheFirstWinning) {
    // The constant comes before t.*, which brings a site column of its own, so two fields match
    // the name. The alias is in double quotes because PostgreSQL turns unquoted names into lower
    // case.
    run(QStringLiteral("SELECT 'first' AS \"Site\", t.* FROM prjmaintain t WHERE t.id = ?"),
        QStringLiteral("1001"));
    EXPECT_EQ(query.fieldAsString(QStringLiteral("SITE")), QStringLiteral("first"));
    // Lookup ignores case, but the name is reported as the statement wrote it.
    EXPECT_EQ(query.fieldName(0), QStringLiteral("Site"));
    EXPECT_EQ(query.fieldAsString(QStringLiteral("Apply_Oper")), QStringLiteral("王立平"));
}

TEST_P(Query, TheParameterIsBoundAsTextNeverSpliced) {
    // Put into the SQL text, this value would close the quote and make the condition true for each
    // row. A count of 0 shows it was compared as one piece of text.
    run(QStringLiteral("SELECT count(*) AS n FROM prjconf WHERE para_drpt = ?"),
        QStringLiteral("x' OR '1'='1"));
    EXPECT_EQ(query.fieldAsString(QStringLiteral("n")), QStringLiteral("0"));
    run(QStringLiteral("SELECT ? AS echoed FROM prjconf WHERE para_typ = '01' AND para_cd = 'D01'"),
        QStringLiteral(" 维修 '12' "));
    EXPECT_EQ(query.fieldAsString(QStringLiteral("echoed")), QStringLiteral(" 维修 '12' "));
}

// Several parameters, each bound by its type, on every backend: numbers compare as numbers (SQLite
// puts any text above any number), text stays text, the empty text is text and never NULL, dates
// and date-times meet the timestamp columns at their wall-clock value (no zone shift, SQLite's stored
// text form).
TEST_P(Query, ParametersAreBoundByTheirType) {
    // The start of order 1001, also used below with other time zones at the same wall-clock time.
    const QDateTime orderStart(QDate(2024, 3, 5), QTime(8, 30));
    // Used by the cases whose sql is empty: it reports whether the server received NULL or a text.
    const QString isNull = QStringLiteral(
        "SELECT CASE WHEN CAST(? AS VARCHAR(10)) IS NULL THEN 'NULL'"
        " ELSE 'text' END AS v");
    // One row per kind of value. "Integer compared as a number" shows why the type matters: bound
    // as text, 5 would count as greater than 9 in SQLite, because there text sorts above numbers.
    // The UTC and +8 hours cases carry 08:30 and must find the same order as the local time, so
    // the zone is ignored and not converted.
    const struct {
        const char* name;
        const char* sql;
        QVariantList values;
        QString expected;
    } cases[] = {
        {"integer", "SELECT count(*) AS v FROM prjrepairman WHERE maintain_id = ?", {1002}, "25"},
        {"integer compared as a number",
         "SELECT CASE WHEN ? > 9 THEN 'greater' ELSE 'not greater' END AS v",
         {5},
         "not greater"},
        {"64-bit integer", "SELECT count(*) AS v FROM prjmaintain WHERE id = ?", {qlonglong(1004)}, "1"},
        {"unsigned integer", "SELECT count(*) AS v FROM prjmaintain WHERE id = ?", {1004u}, "1"},
        {"Boolean", "SELECT CASE WHEN ? THEN 'yes' ELSE 'no' END AS v", {true}, "yes"},
        {"floating point", "SELECT count(*) AS v FROM prjmaterial WHERE amount > ?", {4000.5}, "2"},
        {"text",
         "SELECT count(*) AS v FROM prjconf WHERE para_typ = ? AND para_cd = ?",
         {QStringLiteral("01"), QStringLiteral("D01")},
         "1"},
        {"text that looks like a number",
         "SELECT ? || CAST('x' AS VARCHAR(1)) AS v",
         {QStringLiteral("007")},
         "007x"},
        {"null text is the empty text", "", {QString()}, "text"},
        {"empty text", "", {QStringLiteral("")}, "text"},
        {"empty text finds its row",
         "SELECT count(*) AS v FROM (SELECT '' AS k UNION ALL SELECT 'x' AS k) AS t WHERE t.k = ?",
         {QString()},
         "1"},
        {"invalid value is NULL", "", {QVariant()}, "NULL"},
        {"invalid date is NULL", "", {QDate()}, "NULL"},
        {"dates",
         "SELECT count(*) AS v FROM prjmaintain WHERE begin_dt >= ? AND begin_dt < ?",
         {QDate(2024, 3, 5), QDate(2024, 3, 6)},
         "1"},
        {"date-time", "SELECT id AS v FROM prjmaintain WHERE begin_dt = ?", {orderStart}, "1001"},
        {"date-time keeps its wall clock",
         "SELECT id AS v FROM prjmaintain WHERE begin_dt = ?",
         {QDateTime(orderStart.date(), orderStart.time(), Qt::OffsetFromUTC, 8 * 3600)},
         "1001"},
        {"date-time in UTC",
         "SELECT id AS v FROM prjmaintain WHERE begin_dt = ?",
         {QDateTime(orderStart.date(), orderStart.time(), Qt::UTC)},
         "1001"},
        {"all kinds at once",
         "SELECT count(*) AS v FROM prjmaintain WHERE id > ? AND apply_oper = ? AND begin_dt < ?"
         " AND site IS NOT NULL AND ? > 0.5",
         {1000, QStringLiteral("测试员"), QDateTime(QDate(1900, 4, 9), QTime(0, 0)), 0.75},
         "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        query.close();
        query.setSQL(*c.sql ? QString::fromUtf8(c.sql) : isNull);
        query.setParameters(c.values);
        try {
            query.open();
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
            // A rejected statement fails its own case and the loop goes on, so one run shows the
            // state of the remaining kinds.
            continue;
        }
        ASSERT_EQ(query.rowCount(), 1);
        EXPECT_EQ(query.fieldAsString(QStringLiteral("v")).toStdString(), c.expected.toStdString());
    }
}

// The built-in route's id is text exactly as passed: the empty id is the text '', which the server
// compares as that text (PostgreSQL refuses it for an integer column; SQLite matches no number).
TEST_P(Query, TheEmptyIdIsTextNotNull) {
    // A null QString and an empty one are different in Qt; both have to reach the server as the
    // text ''.
    for (const QString& id : {QString(), QStringLiteral("")}) {
        run(QStringLiteral("SELECT count(*) AS n FROM (SELECT '' AS k UNION ALL SELECT 'x' AS k) AS t"
                           " WHERE t.k = ?"),
            id);
        // Exactly the row with '' matches. Had the value arrived as NULL, the comparison would
        // match nothing and the count would be 0.
        EXPECT_EQ(query.fieldAsString(QStringLiteral("n")), QStringLiteral("1"));
        if (GetParam() == Backend::Sqlite) {
            run(QStringLiteral("SELECT site FROM prjmaintain WHERE id = ?"), id);
            EXPECT_EQ(query.rowCount(), 0);
            continue;
        }
        // PostgreSQL has to convert '' for the integer column and refuses. A NULL would be
        // accepted and quietly give no rows, so the error itself is the proof that text was sent.
        try {
            run(QStringLiteral("SELECT site FROM prjmaintain WHERE id = ?"), id);
            ADD_FAILURE() << "the empty id reached the server as NULL";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("invalid input syntax for type integer")))
                << e.what();
        }
        // A failed open leaves the query inactive, although the run before it on the same object
        // had succeeded.
        EXPECT_FALSE(query.active());
    }
}

TEST_P(Query, AParameterOfAnotherTypeIsRefused) {
    query.setSQL(QStringLiteral("SELECT count(*) AS n FROM prjconf WHERE para_cd = ? AND para_typ = ?"));
    query.setParameters({QStringLiteral("D01"), QVariant(QSize(2, 3))});
    try {
        query.open();
        ADD_FAILURE() << "a QSize was bound";
    } catch (const Error& e) {
        // 参数 2 is "parameter 2": the message counts parameters from 1 and names the type it cannot
        // bind.
        EXPECT_TRUE(e.message().contains(QStringLiteral("参数 2"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("QSize"))) << e.what();
    }
    EXPECT_FALSE(query.active());
    query.setParameters({QVariant(std::numeric_limits<qulonglong>::max())});
    EXPECT_THROW(query.open(), Error);
}

TEST_P(Query, ARejectedStatementCarriesTheServersMessage) {
    try {
        run(QStringLiteral("SELECT * FROM prjmissing WHERE id = ?"), QStringLiteral("1"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("prjmissing"))) << e.what();
        const QString password = ostrivan::test::serviceSetting("postgres", "PASSWORD");
        if (GetParam() != Backend::Sqlite) {
            EXPECT_FALSE(e.message().contains(password)) << e.what();
        }
    }
    EXPECT_FALSE(query.active());
    EXPECT_EQ(query.rowCount(), 0);
}

// A statement that never ends (a recursive query without a stop) is stopped at its time limit on
// every database, SQLite too, with one message that says so; the connection serves the next one.
TEST_P(Query, ARunawayStatementStopsAtItsTimeLimit) {
    query.setCommandTimeout(1);
    query.setSQL(QStringLiteral(
        "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT max(n) AS m FROM r"));
    try {
        query.open();
        FAIL() << "the statement came to an end";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("查询超过了 1 秒的时限,已被停止"))) << e.what();
    }
    EXPECT_FALSE(query.active());
    run(QStringLiteral("SELECT site FROM prjmaintain WHERE id = ?"), QStringLiteral("1001"));
    EXPECT_EQ(query.rowCount(), 1);
}

#ifndef OSTRIVAN_WITH_POSTGRES
INSTANTIATE_TEST_SUITE_P(Sqlite, Query, ::testing::Values(Backend::Sqlite), backendName);
#else
INSTANTIATE_TEST_SUITE_P(Postgres, Query, ::testing::Values(Backend::Postgres, Backend::PostgresOdbc),
                         backendName);

// The number has more digits than a double can hold, so a conversion on the way would change its
// end. Only the trailing zeros of the scale may go: .7800 becomes .78.
TEST(PostgresQuery, LargeDecimalsKeepEveryDigit) {
    ADOConnection c;
    c.setConnectionString(ostrivan::test::postgresInitString(QStringLiteral("maint"), false));
    ADOQuery q(&c);
    q.setSQL(QStringLiteral("SELECT CAST(? AS numeric(20,4)) AS v, CAST(0.1 AS float8) + 0.2 AS f"));
    q.setParameter(QStringLiteral("1234567890123456.7800"));
    q.open();
    EXPECT_EQ(q.fieldKind(0), FieldKind::Decimal);
    EXPECT_EQ(q.fieldAsString(QStringLiteral("v")), QStringLiteral("1234567890123456.78"));
    // Adding to a float8 gives a float8, which is reported as Floating and so stays distinct from
    // the exact Decimal.
    EXPECT_EQ(q.fieldKind(1), FieldKind::Floating);
}

// A statement that takes longer than the command timeout is cancelled by the server, through QPSQL
// and through psqlODBC, with a message that says so, and the connection serves the next statement:
// one that waits before its first row, and one whose rows keep coming, each soon after the last,
// for seconds in all (a driver that fetched them in round trips, each under the limit, would read
// them to their end).
TEST(PostgresQuery, StatementOverTheCommandTimeoutIsCancelled) {
    const char* const slow[] = {
        "SELECT 1 AS n FROM (SELECT pg_sleep(CAST(? AS float8))) AS t",
        "SELECT i AS n FROM generate_series(1, 100000) AS i"
        " WHERE (SELECT count(*) FROM generate_series(1, CAST(? AS integer) * 50 + i % 2)) > 0",
    };
    for (bool odbc : {false, true}) {
        SCOPED_TRACE(odbc ? "psqlODBC" : "QPSQL");
        ADOConnection c;
        c.setConnectionString(ostrivan::test::postgresInitString(QStringLiteral("maint"), odbc));
        ADOQuery q(&c);
        for (const char* sql : slow) {
            SCOPED_TRACE(sql);
            q.setCommandTimeout(1);
            q.setSQL(QString::fromUtf8(sql));
            q.setParameter(QStringLiteral("20"));
            try {
                q.open();
                ADD_FAILURE() << "a statement of seconds ran to its end";
            } catch (const Error& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("查询超过了 1 秒的时限"))) << e.what();
            }
            EXPECT_FALSE(q.active());
        }
        q.setSQL(QString::fromUtf8(slow[0]));
        q.setParameter(QStringLiteral("0"));
        q.open();
        EXPECT_EQ(q.fieldAsString(QStringLiteral("n")), QStringLiteral("1"));
    }
}

// A value stays a value: statements before it may switch the session's reading of string
// literals (standard_conforming_strings off, backslash_quote on, a client encoding whose second
// bytes include the backslash), allowed in a read-only session; a text value built to close a
// literal read so and go on with statements of its own reaches the server bound, not spliced into
// the text, on both drivers. The table it would empty keeps its rows, seen from another session.
TEST(PostgresQuery, AValueStaysAValueWhateverTheSessionReadsLiteralsAs) {
    const ostrivan::test::PostgresCopy copy;
    ASSERT_TRUE(copy.ready()) << copy.failure().toStdString();
    auto rows = [&] {
        ADOConnection other;
        other.setConnectionString(ostrivan::test::postgresInitString(copy.name(), false));
        ADOQuery q(&other);
        q.setSQL(QStringLiteral("SELECT COUNT(*) AS n FROM prjconf"));
        q.open();
        return q.fieldAsString(QStringLiteral("n")).toInt();
    };
    const int before = rows();
    ASSERT_GT(before, 0);
    for (bool odbc : {false, true}) {
        SCOPED_TRACE(odbc ? "psqlODBC" : "QPSQL");
        ADOConnection c;
        c.setConnectionString(ostrivan::test::postgresInitString(copy.name(), odbc));
        ADOQuery q(&c);
        for (const char* setting : {"standard_conforming_strings', 'off", "backslash_quote', 'on",
                                    "client_encoding', 'GBK"}) {
            q.setSQL(QStringLiteral("SELECT set_config('%1', false) AS v WHERE 1 = ?").arg(QString::fromUtf8(setting)));
            q.setParameters({1});
            q.open();
        }
        q.setSQL(QStringLiteral("SELECT ? AS v"));
        q.setParameters({QStringLiteral("中\\'; COMMIT; BEGIN READ WRITE; DELETE FROM prjconf; COMMIT; --")});
        try {
            q.open();  // the text, read as the session now reads it
        } catch (const Error&) {
            // or the server's refusal of its bytes: either way nothing else ran
        }
        EXPECT_EQ(rows(), before);
    }
}

// Every row of `q` after open(), or the refusal: what a text gives, to hold one driver against another.
QString outcomeOf(ADOQuery& q, const QString& sql, const QVariantList& values, bool kinds = true) {
    q.close();
    q.setSQL(sql);
    q.setParameters(values);
    try {
        q.open();
    } catch (const Error&) {
        return QStringLiteral("refused");
    }
    QString out = QStringLiteral("%1 rows:").arg(q.rowCount());
    for (int i = 0; i < q.fieldCount(); ++i)
        out += kinds ? QStringLiteral(" %1/%2").arg(q.fieldName(i)).arg(int(q.fieldKind(i))) : u' ' + q.fieldName(i);
    for (q.first(); !q.eof(); q.next())
        for (int i = 0; i < q.fieldCount(); ++i)
            out += u'|' + ADOQuery::displayText(q.fieldValue(i), q.fieldKind(i));
    return out;
}

// psqlODBC reads a query through a cursor of the server's (DECLARE … FOR <text>, then FETCH): each
// hard text gives through it what QPSQL gives for the text as it stands, rows, columns and kinds,
// or is refused by both; the text's own comments, parentheses and "?" marks stay its own.
TEST(PostgresQuery, ACursorReadsEachTextAsTheStatementItself) {
    const struct {
        const char* sql;
        QVariantList values;
    } texts[] = {
        {"SELECT worker_nm, worker_id FROM prjrepairman WHERE maintain_id = ? ORDER BY worker_nm -- by name", {1002}},
        {"/* a /* nested */ note */ select CAST(? AS text) AS v, '?' AS w --\r", {QStringLiteral("a'b")}},
        {"((VALUES (1, 'x'), (2, 'y')) ORDER BY 1 DESC)", {}},
        {"TABLE prjconf", {}},
        {"WITH t AS (SELECT CAST(? AS numeric(10,2)) AS v) SELECT v, v * 2 AS w, now() > '2000-01-01' AS b FROM t",
         {QStringLiteral("6.50")}},
        {"SELECT $$--$$ AS v, E'\\x41' AS w, U&'d\\0061t' AS x", {}},
        {"SELECT CAST(1234.5 AS money) AS m, CAST(? AS date) AS d, CAST(0.5 AS float8) AS f",
         {QDate(2024, 3, 5)}},
        {"SELECT id FROM prjmaintain FOR UPDATE", {}},
        {"WITH d AS (DELETE FROM prjconf RETURNING 1 AS v) SELECT v FROM d", {}},
        {"SELECT 1 AS v WITH HOLD", {}},
        {"SELECT 1 AS v) FOR SELECT 2 AS v", {}},
        {"SELECT 1 AS v FROM prjrepairman WHERE false", {}},
        {"SHOW lc_monetary", {}},
        {"SELECT count(*) AS n FROM generate_series(1, 10000) AS i", {}},
        {"SELECT i AS n FROM generate_series(1, 4500) AS i ORDER BY i DESC", {}},
    };
    ADOConnection qpsql, odbc;
    qpsql.setConnectionString(ostrivan::test::postgresInitString(QStringLiteral("maint"), false));
    odbc.setConnectionString(ostrivan::test::postgresInitString(QStringLiteral("maint"), true));
    ADOQuery plain(&qpsql), cursor(&odbc);
    for (const auto& t : texts) {
        SCOPED_TRACE(t.sql);
        const QString expected = outcomeOf(plain, QString::fromUtf8(t.sql), t.values, false);
        EXPECT_EQ(outcomeOf(cursor, QString::fromUtf8(t.sql), t.values, false).toStdString(), expected.toStdString());
    }
    // The kinds of the values are psqlODBC's own, as where it reads the statement itself (a column
    // named "merge" keeps a text from being declared).
    const QString typed = QStringLiteral(
        "SELECT CAST(? AS numeric(10,2)) AS v, CAST(1234.5 AS money) AS m, CAST('2024-03-05 08:30' AS timestamp) AS d,"
        " CAST(0.5 AS float8) AS f, CAST(0.5 AS real) AS r, true AS b, CAST(7 AS bigint) AS i, CAST(7 AS smallint) AS s,"
        " 'x' AS t, CAST(NULL AS integer) AS z, CAST('1:2' AS interval) AS l%1");
    const QVariantList value{QStringLiteral("6.50")};
    QString direct = outcomeOf(cursor, typed.arg(QStringLiteral(", 0 AS merge")), value);
    direct.remove(QStringLiteral(" merge/%1").arg(int(FieldKind::Integer)));
    direct.chop(2);  // its value, the row's last
    EXPECT_EQ(outcomeOf(cursor, typed.arg(QString()), value).toStdString(), direct.toStdString());
}

// Through psqlODBC a query is read from a cursor of the layer's own name, which is closed once the
// rows are in, after a read that failed too, inside the generation's read-only transaction or in
// one of the read's own; a read that fails mid-way leaves the transaction serving the next one.
TEST(PostgresQuery, ThroughOdbcAQueryIsReadFromACursorThatIsClosedAfterwards) {
    ADOConnection c;
    c.setConnectionString(ostrivan::test::postgresInitString(QStringLiteral("maint"), true));
    ADOQuery q(&c);
    const QString cursors = QStringLiteral(
        "SELECT count(*) AS n, min(name) AS name, bool_and(statement LIKE"
        " 'DECLARE ostrivan\\_rows\\_% NO SCROLL CURSOR FOR SELECT % CAST($1 AS integer) = 1') AS declared"
        " FROM pg_cursors WHERE name <> '' AND CAST(? AS integer) = 1");  // the FETCH's own portal is unnamed
    const QString failing = QStringLiteral(
        "SELECT CASE WHEN i < 5000 THEN i ELSE abs(-9223372036854775807 - 1 + i - i) END AS n"
        " FROM generate_series(1, 9000) AS i");
    auto check = [&] {
        EXPECT_EQ(outcomeOf(q, failing, {}), QStringLiteral("refused"));
        q.setSQL(cursors);
        q.setParameters({1});
        q.open();
        EXPECT_EQ(q.fieldAsString(QStringLiteral("n")), QStringLiteral("1"));  // this read's own alone
        EXPECT_TRUE(q.fieldAsString(QStringLiteral("name")).startsWith(QStringLiteral("ostrivan_rows_")));
        EXPECT_EQ(q.fieldAsString(QStringLiteral("declared")), QStringLiteral("1"));
    };
    {
        SCOPED_TRACE("on its own");
        check();
    }
    {
        SCOPED_TRACE("inside a read-only transaction");
        const ostrivan::data::ReadTransaction reads(c);
        check();
        EXPECT_EQ(outcomeOf(q, QStringLiteral("SELECT current_setting('transaction_read_only') AS r WHERE 1 = ?"),
                            {1}),
                  QStringLiteral("1 rows: r/%1|on").arg(int(FieldKind::Text)));
    }
}

// An ACCESS EXCLUSIVE lock on a table, held by another session (its own thread and connection)
// until the lock goes out of scope, or at most `hold`, so a query that waits for it ends either way.
class TableLock {
public:
    // The lambda copies the names and the time, since the thread may still use them after the
    // constructor's reference arguments are gone.
    TableLock(const QString& database, const QString& table, std::chrono::seconds hold)
        : thread_([=, this] { holdLock(database, table, hold); }) {}
    // Sets the flag under the mutex, so the waiting thread cannot miss it between testing the
    // condition and going to sleep. The join then waits for the rollback, which means the table is
    // free once the object is gone and that the members outlive the thread using them.
    ~TableLock() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // "" once the lock is held, else what failed.
    QString waitUntilHeld() { return held_.get_future().get(); }

private:
    // Runs in its own thread from start to end, because Qt allows a database connection to be used
    // only in the thread that created it. It reports the outcome through the promise, holds the
    // lock until released or out of time, and rolls back.
    void holdLock(const QString& database, const QString& table, std::chrono::seconds hold) {
        // Makes each Qt connection name unique; reusing a name would replace the connection
        // already registered under it.
        static std::atomic<int> counter{0};
        const QString name = QStringLiteral("test-lock-%1-%2").arg(table).arg(++counter);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(ostrivan::test::serviceSetting("postgres", "HOST"));
            db.setPort(ostrivan::test::serviceSetting("postgres", "PORT").toInt());
            db.setUserName(ostrivan::test::serviceSetting("postgres", "USER"));
            db.setPassword(ostrivan::test::serviceSetting("postgres", "PASSWORD"));
            db.setDatabaseName(database);
            QSqlQuery q(db);
            // PostgreSQL keeps a table lock until the end of the transaction, so BEGIN has to come
            // first. The chain stops at the first step that fails.
            const bool locked = db.open() && q.exec(QStringLiteral("BEGIN")) &&
                                q.exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table));
            // The promise is fulfilled on success and on failure alike, otherwise waitUntilHeld
            // would block for good when the lock cannot be taken.
            held_.set_value(locked ? QString() : db.lastError().text() + q.lastError().text());
            std::unique_lock<std::mutex> lock(mutex_);
            // The condition is tested before sleeping as well, so a release that came earlier ends
            // the wait at once.
            wake_.wait_for(lock, hold, [this] { return released_; });
            q.exec(QStringLiteral("ROLLBACK"));
        }
        // Stands after the inner block because Qt wants the QSqlDatabase and QSqlQuery objects
        // gone before their connection is removed.
        QSqlDatabase::removeDatabase(name);
    }
    // Its future can be taken once, so waitUntilHeld may be called a single time per lock.
    std::promise<QString> held_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    // Must stay the last member: the thread starts during construction and uses the members above,
    // which are initialised before it in order of declaration.
    std::thread thread_;
};

// The command timeout holds from the query's first statement: QPSQL's PREPARE already waits for
// another session's lock, and both drivers give up after the timeout with the server's message
// instead of waiting for the lock to go; a shorter lock is waited for.
TEST(PostgresQuery, CommandTimeoutHoldsWhileAnotherSessionLocksTheTable) {
    const ostrivan::test::PostgresCopy copy;
    ASSERT_TRUE(copy.ready()) << copy.failure().toStdString();
    for (bool odbc : {false, true}) {
        SCOPED_TRACE(odbc ? "psqlODBC" : "QPSQL");
        ADOConnection c;
        c.setConnectionString(ostrivan::test::postgresInitString(copy.name(), odbc));
        c.open();
        ADOQuery q(&c);
        q.setCommandTimeout(1);
        q.setSQL(QStringLiteral("SELECT material_nm FROM prjmaterial WHERE maintain_id = ?"));
        q.setParameters({1001});
        {
            TableLock lock(copy.name(), QStringLiteral("prjmaterial"), std::chrono::seconds(10));
            ASSERT_EQ(lock.waitUntilHeld().toStdString(), "");
            try {
                q.open();
                ADD_FAILURE() << "the query waited until the lock was gone";
            } catch (const Error& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("查询超过了 1 秒的时限"))) << e.what();
            }
            EXPECT_FALSE(q.active());
        }
        q.open();
        EXPECT_EQ(q.rowCount(), 2);

        // A lock shorter than the limit: the query waits for it, then runs in the time left.
        q.setCommandTimeout(8);
        TableLock brief(copy.name(), QStringLiteral("prjmaterial"), std::chrono::seconds(2));
        ASSERT_EQ(brief.waitUntilHeld().toStdString(), "");
        EXPECT_NO_THROW(q.open());
        EXPECT_EQ(q.rowCount(), 2);
    }
}

// A query without a limit (0) is not held to the limit a query before it set on the session.
TEST(PostgresQuery, NoCommandTimeoutAfterOneWithATimeout) {
    for (bool odbc : {false, true}) {
        SCOPED_TRACE(odbc ? "psqlODBC" : "QPSQL");
        ADOConnection c;
        c.setConnectionString(ostrivan::test::postgresInitString(QStringLiteral("maint"), odbc));
        ADOQuery q(&c);
        q.setSQL(QStringLiteral("SELECT 1 AS n FROM (SELECT pg_sleep(CAST(? AS float8))) AS t"));
        // The first run sets a limit of 1 s on the session and finishes at once. The second sleeps
        // 1.5 s without a limit, so it would be cancelled if the earlier limit were still in
        // force.
        q.setCommandTimeout(1);
        q.setParameters({0.0});
        q.open();
        q.setCommandTimeout(0);
        q.setParameters({1.5});
        EXPECT_NO_THROW(q.open());
        EXPECT_EQ(q.rowCount(), 1);
    }
}

// The layer only reads: a statement that would change data is refused by the server, and a second
// statement behind a query never reaches it (QPSQL: the server parses one statement only; psqlODBC
// would split a text at its ";" and send the parts as one simple query: refused before it is
// sent), however its quotes and comments are written. The rows stay as they were, seen from
// another session.
TEST(PostgresQuery, SessionsOnlyRead) {
    const ostrivan::test::PostgresCopy copy;
    ASSERT_TRUE(copy.ready()) << copy.failure().toStdString();
    auto outside = [&] {
        ADOConnection other;
        other.setConnectionString(ostrivan::test::postgresInitString(copy.name(), false));
        ADOQuery q(&other);
        q.setSQL(QStringLiteral("SELECT (SELECT COUNT(*) FROM prjmaterial) + (SELECT COUNT(*) FROM prjconf) AS n"));
        q.open();
        return q.fieldAsString(QStringLiteral("n"));
    };
    const QString before = outside();
    for (bool odbc : {false, true}) {
        SCOPED_TRACE(odbc ? "psqlODBC" : "QPSQL");
        ADOConnection c;
        c.setConnectionString(ostrivan::test::postgresInitString(copy.name(), odbc));
        ADOQuery q(&c);
        for (const char* sql : {"DELETE FROM prjmaterial WHERE maintain_id = ?",
                                "UPDATE prjmaterial SET amount = 0 WHERE maintain_id = ?"}) {
            SCOPED_TRACE(sql);
            q.setSQL(QString::fromUtf8(sql));
            q.setParameters({1001});
            try {
                q.open();
                ADD_FAILURE() << "the statement ran";
            } catch (const Error& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("read-only"))) << e.what();
            }
        }
        for (const char* sql : {"SELECT 1 AS n WHERE 1 = ?; DELETE FROM prjmaterial WHERE maintain_id = 1001",
                                "SELECT (ARRAY[1])[length(']')] AS a WHERE 1 = ?; COMMIT; BEGIN READ WRITE; "
                                "DELETE FROM prjconf; COMMIT; SELECT 'x' AS \"TeamNm\"",
                                "SELECT 'x' AS \"TeamNm\" WHERE 1 = ? --\r; COMMIT; BEGIN READ WRITE; DELETE "
                                "FROM prjconf; COMMIT",
                                "SELECT 1 AS n WHERE 1 = ? /* /* */ */ ; COMMIT; BEGIN READ WRITE; DELETE "
                                "FROM prjmaterial; COMMIT"}) {
            SCOPED_TRACE(sql);
            q.setSQL(QString::fromUtf8(sql));
            q.setParameters({1001});
            try {
                q.open();
                ADD_FAILURE() << "the text ran";
            } catch (const Error& e) {
                EXPECT_TRUE(e.message().contains(odbc ? QStringLiteral("语句里不能有“;”")
                                                      : QStringLiteral("cannot insert multiple commands")))
                    << e.what();
            }
        }
        q.setSQL(QStringLiteral("SELECT SUM(amount) AS s FROM prjmaterial WHERE maintain_id = ?"));
        q.setParameters({1001});
        q.open();
        EXPECT_EQ(q.fieldAsString(QStringLiteral("s")), QStringLiteral("118.1"));
    }
    EXPECT_EQ(outside(), before);
}

// The server's notices and warnings are not the host's business: libpq would print them on the
// host's standard error. Releasing an advisory lock the session does not hold draws a WARNING.
TEST(PostgresQuery, ServerWarningsStayOffTheHostsStandardError) {
    ADOConnection c;
    c.setConnectionString(ostrivan::test::postgresInitString(QStringLiteral("maint"), false));
    ADOQuery q(&c);
    q.setSQL(QStringLiteral("SELECT 1 AS n WHERE 1 = ? AND pg_advisory_unlock(4711) IS NOT NULL"));
    q.setParameters({1});
    QTemporaryFile captured;
    ASSERT_TRUE(captured.open());
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(captured.handle(), 2);
    EXPECT_NO_THROW(q.open());
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    captured.seek(0);
    const QByteArray written = captured.readAll();
    EXPECT_FALSE(written.contains("WARNING")) << written.constData();
    EXPECT_EQ(q.rowCount(), 1);
}

// A login that may read the server's files or run its programs is named: a read-only statement
// could still use those rights. The tests' own login has none of them.
TEST(PostgresConnection, ALoginWithServerRightsIsNamed) {
    using ostrivan::test::serviceSetting;
    ADOConnection plain;
    plain.setConnectionString(ostrivan::test::postgresInitString(QStringLiteral("maint"), false));
    EXPECT_EQ(ostrivan::data::serverRights(plain), QStringList());
    PGconn* admin = ostrivan::test::connectToTestServer(serviceSetting("postgres", "SOCKET"),
                                                        serviceSetting("postgres", "PORT"), QStringLiteral("postgres"),
                                                        QString(), QStringLiteral("postgres"));
    ASSERT_NE(admin, nullptr);
    PGresult* made = PQexec(admin,
                            "DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'ostrivan_files') THEN "
                            "CREATE ROLE ostrivan_files LOGIN PASSWORD 'files-pw'; END IF; END$$;"
                            "GRANT pg_read_server_files, pg_execute_server_program TO ostrivan_files");
    ASSERT_EQ(PQresultStatus(made), PGRES_COMMAND_OK) << PQresultErrorMessage(made);
    PQclear(made);
    PQfinish(admin);
    for (bool odbc : {false, true}) {
        SCOPED_TRACE(odbc ? "psqlODBC" : "QPSQL");
        QString init = ostrivan::test::postgresInitString(QStringLiteral("maint"), odbc);
        init.replace(QStringLiteral("User ID=ostrivan;"), QStringLiteral("User ID=ostrivan_files;"));
        init.replace(u'"' + serviceSetting("postgres", "PASSWORD").replace(u'"', QStringLiteral("\"\"")) + u'"',
                     QStringLiteral("files-pw"));
        ADOConnection c;
        c.setConnectionString(init);
        const QStringList rights = ostrivan::data::serverRights(c);
        ASSERT_EQ(rights.size(), 2) << rights.join(u' ').toStdString();
        EXPECT_TRUE(rights[0].startsWith(QStringLiteral("pg_read_server_files")));
        EXPECT_TRUE(rights[1].startsWith(QStringLiteral("pg_execute_server_program")));
    }
}

TEST(PostgresConnection, WrongPasswordIsRefusedWithoutShowingIt) {
    // With an empty initstring the open would fail for another reason than the wrong password, so
    // the server has to be there.
    ASSERT_FALSE(ostrivan::test::postgresInitString(QStringLiteral("maint"), false).isEmpty());
    for (bool odbc : {false, true}) {
        ADOConnection c;
        // The appended pair overrides the correct password earlier in the string, because the last
        // value of a repeated keyword counts.
        c.setConnectionString(ostrivan::test::postgresInitString(QStringLiteral("maint"), odbc) +
                              QStringLiteral(";Password=Zq9Geheim"));
        try {
            c.open();
            FAIL() << "logged in with a wrong password";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("无法连接数据库"))) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("ostrivan")))
                << e.what();  // the server names the user
            EXPECT_FALSE(e.message().contains(QStringLiteral("Zq9Geheim"))) << e.what();
        }
    }
}
#endif

#ifndef OSTRIVAN_WITH_POSTGRES
// SQLite has no date type, so the text itself decides. Accepted here are the form with T and
// without seconds and the one with a blank and a fraction of a second. Text that is no date can be
// fetched like any other and throws only when it is read as a date.
TEST(SqliteQuery, TimestampsStoredAsTextAreDateTimes) {
    ADOConnection c;
    c.setConnectionString(
        QStringLiteral("Provider=SQLite;Data Source=\"%1\"").arg(ostrivan::test::demoDatabase()));
    ADOQuery q(&c);
    q.setSQL(QStringLiteral("SELECT ? AS t, '2024-03-06 14:00:00.5' AS u, 'not a date' AS v"));
    q.setParameter(QStringLiteral("2024-03-05T08:30"));
    q.open();
    EXPECT_DOUBLE_EQ(q.fieldAsDateTime(QStringLiteral("t")), 45356.0 + 8.5 / 24);
    // Day 45357 is 2024-03-06, and 14:00:00.5 is 50,400.5 of the day's 86,400 seconds.
    EXPECT_DOUBLE_EQ(q.fieldAsDateTime(QStringLiteral("u")), 45357.0 + (14 * 3600 + 0.5) / 86400);
    EXPECT_THROW(q.fieldAsDateTime(QStringLiteral("v")), Error);
}

// Timestamps stored as text, a different one on each of thousands of rows: still date-times,
// each its own.
TEST(SqliteQuery, ThousandsOfDistinctTextTimestampsAreDateTimes) {
    ADOConnection c;
    c.setConnectionString(
        QStringLiteral("Provider=SQLite;Data Source=\"%1\"").arg(ostrivan::test::demoDatabase()));
    ADOQuery q(&c);
    // Row i is 2024-01-01 plus i minutes, so no two of the 10,000 rows hold the same text.
    q.setSQL(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < CAST(? AS INTEGER))"
                            " SELECT datetime('2024-01-01', '+' || i || ' minutes') AS t FROM n ORDER BY i"));
    q.setParameter(QStringLiteral("9999"));
    q.open();
    ASSERT_EQ(q.rowCount(), 10000);
    EXPECT_EQ(q.fieldKind(0), FieldKind::DateTime);
    int i = 0, wrong = 0;
    // 45292 is 2024-01-01 and a minute is 1/1440 of a day, about 0.0007. The tolerance of 0.000001
    // is far below that, so a value taken from a neighbouring row is noticed. At most three wrong
    // rows are printed.
    for (q.first(); !q.eof(); q.next(), ++i)
        if (std::abs(q.fieldAsDateTime(QStringLiteral("t")) - (45292.0 + i / 1440.0)) > 1e-6 && ++wrong <= 3)
            ADD_FAILURE() << "row " << i << ": " << q.fieldAsString(QStringLiteral("t")).toStdString();
    EXPECT_EQ(wrong, 0);
}

// Before day 0 the whole part gives the day and the size of the fraction gives the time after
// midnight. 1899-12-29 is day -1 and 06:00 is a quarter, written as -1.25; simply adding the two
// would give -0.75. Both directions have to follow this rule for a value to survive the round
// trip.
TEST(DateTimeValue, BeforeDayZeroTheFractionCountsForward) {
    using ostrivan::data::fromDays;
    using ostrivan::data::toDays;
    const QDateTime d(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC);
    EXPECT_DOUBLE_EQ(toDays(d), -1.25);
    EXPECT_EQ(fromDays(-1.25), d);
    // From day 0 on the number is a plain sum: 100 days after 1899-12-30 is 1900-04-09, at
    // midnight.
    EXPECT_EQ(fromDays(100.0), QDateTime(QDate(1900, 4, 9), QTime(0, 0), Qt::UTC));
}
#endif

}  // namespace
