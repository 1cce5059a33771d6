// SPDX-License-Identifier: Apache-2.0
// Reads stopped before their end: a query that reads only the rows it asks for (an endless
// statement then ends at once, and the server computes no more), and a cancel asked from another
// thread, which stops the statement on its server. On SQLite, and on the private PostgreSQL
// through QPSQL and through psqlODBC.
#include <gtest/gtest.h>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "DemoDatabase.h"
#include "TestSupport.h"
#include "app/Error.h"
#include "data/ADOConnection.h"
#include "data/ADOQuery.h"
#include "data/QueryCancel.h"
#include "data/ReadTransaction.h"

using ostrivan::Error;
using ostrivan::data::ADOConnection;
using ostrivan::data::ADOQuery;
using ostrivan::data::QueryCancel;
using ostrivan::data::ReadTransaction;

namespace {

using ostrivan::test::Backend;
using ostrivan::test::backendName;

// Counts until stopped: without a stop of its own, only its time limit would end it.
const QString kEndless =
    QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n FROM r");

class StoppedQuery : public ::testing::TestWithParam<Backend> {
protected:
    QString initString() const {
        if (GetParam() == Backend::Sqlite)
            return QStringLiteral("Provider=SQLite;Data Source=\"%1\"").arg(ostrivan::test::demoDatabase());
        return ostrivan::test::postgresInitString(QStringLiteral("maint"),
                                                  GetParam() == Backend::PostgresOdbc);
    }
    // A text of this backend's own in the statements, as the backends' tests run side by side.
    QString marker(const char* what) const {
        return QStringLiteral("%1-%2").arg(QLatin1String(what)).arg(int(GetParam()));
    }
    // The statements other sessions of this database are running whose text holds `marker`, or
    // that run under it as their application's name (a cursor's FETCH shows only its own text;
    // on SQLite, which has no server: 0).
    long long running(const QString& marker) {
        if (GetParam() == Backend::Sqlite) return 0;
        ADOConnection watcher;
        watcher.setConnectionString(ostrivan::test::postgresInitString(QStringLiteral("maint"), false));
        ADOQuery q(&watcher);
        q.setSQL(
            QStringLiteral("SELECT count(*) AS n FROM pg_stat_activity WHERE datname = current_database() "
                           "AND state = 'active' AND pid <> pg_backend_pid() AND (strpos(query, ?) > 0 OR application_name = ?)"));
        q.setParameters({marker, marker});
        q.open();
        return q.fieldAsString(QStringLiteral("n")).toLongLong();
    }
};

// An endless statement asked for 2,000 rows gives those (1 to 2,000) at once, inside the read-only
// transaction the designer reads in, the server left computing nothing; the connection serves
// the next read. A query without a limit still reads every row.
TEST_P(StoppedQuery, AnEndlessStatementGivesTheRowsAskedForAndTheServerStops) {
    ASSERT_FALSE(initString().isEmpty()) << "the test PostgreSQL server is not running (fixture postgres)";
    ADOConnection connection;
    connection.setConnectionString(initString());
    {
        const ReadTransaction reads(connection);
        ADOQuery query(&connection);
        query.setMaxRows(2000);
        query.setSQL(kEndless + QStringLiteral(" /* %1 */").arg(marker("endless")));
        query.open();
        ASSERT_EQ(query.rowCount(), 2000);
        query.first();
        EXPECT_EQ(query.fieldAsString(QStringLiteral("n")), QStringLiteral("1"));
        for (int i = 1; i < 2000; ++i) query.next();
        EXPECT_EQ(query.fieldAsString(QStringLiteral("n")), QStringLiteral("2000"));
    }
    EXPECT_EQ(running(marker("endless")), 0);
    ADOQuery next(&connection);
    next.setSQL(QStringLiteral("SELECT id FROM prjmaintain ORDER BY id"));
    next.open();
    EXPECT_GT(next.rowCount(), 3) << "no limit: every row";
}

// A statement another thread cancels while it runs on its server stops there (PostgreSQL: the
// session is idle again long before the statement's own end), and the read ends with the cancel's
// message, not the time limit's; a read after the cancel does not start.
TEST_P(StoppedQuery, ACancelFromAnotherThreadStopsTheStatementOnItsServer) {
    ASSERT_FALSE(initString().isEmpty()) << "the test PostgreSQL server is not running (fixture postgres)";
    const QString sql =
        GetParam() == Backend::Sqlite
            ? QStringLiteral(
                  "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                  "SELECT max(n) AS m FROM r")
            // The name is set before the sleep, for running() to find the statement while it sleeps.
            : QStringLiteral("SELECT 1 AS n FROM (SELECT set_config('application_name', '%1', false) AS a) AS s,"
                             " LATERAL (SELECT pg_sleep(120) WHERE s.a IS NOT NULL) AS t /* %1 */")
                  .arg(marker("cancel"));
    QueryCancel cancel;
    QString failure, after;
    std::atomic<bool> started{false};
    std::thread worker([&] {
        const QueryCancel::Scope scope(cancel);
        ADOConnection connection;
        connection.setConnectionString(initString());
        ADOQuery query(&connection);
        query.setCommandTimeout(0);  // only the cancel ends it
        query.setSQL(sql);
        try {
            connection.open();
            started = true;
            query.open();
        } catch (const Error& e) {
            failure = e.message();
        }
        try {
            query.setSQL(QStringLiteral("SELECT 1 AS n"));
            query.open();
        } catch (const Error& e) {
            after = e.message();
        }
    });
    while (!started) std::this_thread::yield();
    if (GetParam() != Backend::Sqlite)
        while (running(marker("cancel")) == 0) std::this_thread::yield();
    cancel.cancel();
    worker.join();
    EXPECT_EQ(failure, QueryCancel::message());
    EXPECT_EQ(after, QueryCancel::message());
    EXPECT_EQ(running(marker("cancel")), 0);
}

#ifndef OSTRIVAN_WITH_POSTGRES
INSTANTIATE_TEST_SUITE_P(Sqlite, StoppedQuery, ::testing::Values(Backend::Sqlite), backendName);

// A PostgreSQL server that takes the connection and never answers (a socket that listens and
// says nothing): a log-in to it is cancelled at once from another thread, not at its connect
// timeout (60 s here), and ends with the cancel's message.
TEST(StoppedLogin, ALogInToAServerThatDoesNotAnswerIsCancelled) {
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listening, 4), 0);
    ASSERT_EQ(::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QString init =
        QStringLiteral(
            "Provider=PostgreSQL;Data Source=127.0.0.1,%1;Initial Catalog=maint;User ID=nobody;"
            "Connect Timeout=60")
            .arg(ntohs(address.sin_port));
    QueryCancel cancel;
    QString failure;
    std::thread worker([&] {
        const QueryCancel::Scope scope(cancel);
        ADOConnection connection;
        connection.setConnectionString(init);
        try {
            connection.open();
        } catch (const Error& e) {
            failure = e.message();
        }
    });
    // The log-in has reached the server, which says nothing.
    const int taken = ::accept(listening, nullptr, nullptr);
    EXPECT_GE(taken, 0);
    cancel.cancel();
    worker.join();
    EXPECT_EQ(failure, QueryCancel::message());
    if (taken >= 0) ::close(taken);
    ::close(listening);
}
#else
INSTANTIATE_TEST_SUITE_P(Postgres, StoppedQuery, ::testing::Values(Backend::Postgres, Backend::PostgresOdbc),
                         backendName);
#endif

}  // namespace
