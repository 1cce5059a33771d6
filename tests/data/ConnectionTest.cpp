// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include "DemoDatabase.h"
#include "TestSupport.h"
#include "app/Error.h"
#include "data/ADOConnection.h"
#include "data/ADOQuery.h"

using ostrivan::Error;
using ostrivan::data::ADOConnection;
using ostrivan::data::ADOQuery;
using ostrivan::test::ScopedEnv;

namespace {

// Opens connections through ADOConnection and ADOQuery and checks what a caller gets: rows from
// the SQLite demo database, or an Error that names the file or server at fault. The failing opens
// mostly go through openError, which hands back the message for the test to examine. Data link
// tests put their files in temporary folders, and the network tests talk to a LoopbackPort, so no
// database server has to run. This constant is the password planted in init strings and then
// searched for in the messages.
const QString kSecret = QStringLiteral("Zq9Geheim");

// A loopback port of the test's own: listening (the kernel completes the handshake, nobody ever
// answers) or only bound (a connection is refused at once). Bound either way, so no other program
// can take the port while the test uses it.
class LoopbackPort {
public:
    // Does not throw: each step counts only if those before it worked, and the result is left in
    // bound_. A test has to check bound() before it relies on port().
    explicit LoopbackPort(bool listen) {
        // Close-on-exec keeps a program started meanwhile from inheriting the socket and holding
        // the port.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the address is still 0 here, which asks the kernel to pick a free one.
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        socklen_t len = sizeof a;
        // Reads back the port the kernel picked, and listens only if asked to. With a backlog of 8
        // the kernel accepts connections by itself, though the test never calls accept.
        bound_ = bound_ && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0 &&
                 (!listen || ::listen(fd_, 8) == 0);
        // The address holds the port in network byte order, while connection strings need the
        // plain number.
        port_ = ntohs(a.sin_port);
    }
    ~LoopbackPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time, perhaps after it had been given to
    // something else.
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;
    bool bound() const { return bound_; }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    // True only when every step worked, including listen where it was asked for.
    bool bound_ = false;
};

// Expects open() to fail and returns the message. If it succeeds, the test is marked as failed and
// an empty text comes back, so the caller's checks still run.
QString openError(ADOConnection& c) {
    try {
        c.open();
    } catch (const Error& e) {
        // A failed open must not leave the connection marked as connected.
        EXPECT_FALSE(c.connected());
        ::testing::Test::RecordProperty("error", e.what());  // readable in --gtest_output=xml
        return e.message();
    }
    ADD_FAILURE() << "connection opened";
    return {};
}

// The file on disk is VALMO/Orbeck.udl and the connection string spells it valmo\orbeck.UDL, so
// opening works only if the case of each part is ignored.
TEST(Connection, FileNameIsAWindowsPathUnderDriveC) {
    QTemporaryDir drive;
    ScopedEnv env("OSTRIVAN_DRIVE_C", drive.path().toUtf8());
    ostrivan::test::writeDataLink(
        drive.filePath(QStringLiteral("VALMO/Orbeck.udl")),
        QStringLiteral("Provider=SQLite;Data Source=\"%1\"").arg(ostrivan::test::demoDatabase()));
    ADOConnection c;
    c.setConnectionString(QStringLiteral("FILE NAME=c:\\valmo\\orbeck.UDL"));
    c.open();
    EXPECT_TRUE(c.connected());
    EXPECT_EQ(c.database().driverName(), QStringLiteral("QSQLITE"));
}

// The user knows the path as the program wrote it, the administrator the one on this machine, so
// the message has to carry both.
TEST(Connection, MissingDataLinkFileNamesWindowsAndLocalPath) {
    QTemporaryDir drive;
    ScopedEnv env("OSTRIVAN_DRIVE_C", drive.path().toUtf8());
    ADOConnection c;
    c.setConnectionString(QStringLiteral("FILE NAME=c:\\valmo\\orbeck.UDL"));
    const QString message = openError(c);
    EXPECT_TRUE(message.contains(QStringLiteral("c:\\valmo\\orbeck.UDL"))) << message.toStdString();
    EXPECT_TRUE(message.contains(drive.path() + QStringLiteral("/valmo/orbeck.UDL")))
        << message.toStdString();
}

// A data link file that is there but is no plain file is refused as what it is, without being
// opened (a FIFO would wait for a writer): a folder, a FIFO, a device behind a symbolic link.
TEST(Connection, DataLinkFileThatIsNoPlainFileIsSaidSo) {
    const struct {
        const char* name;
        // Puts the entry at the given path and reports whether that worked, so a set-up that fails
        // is not taken for a refusal.
        std::function<bool(const QString&)> make;
        const char* said;
    } cases[] = {
        {"folder", [](const QString& p) { return QDir().mkpath(p); }, "文件夹"},
        {"FIFO", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
         "不是普通文件"},
        {"device", [](const QString& p) { return QFile::link(QStringLiteral("/dev/null"), p); },
         "不是普通文件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir drive;
        ScopedEnv env("OSTRIVAN_DRIVE_C", drive.path().toUtf8());
        // The parent folder has to be there first: neither mkfifo nor QFile::link creates it.
        ASSERT_TRUE(QDir().mkpath(drive.filePath(QStringLiteral("valmo"))));
        const QString local = drive.filePath(QStringLiteral("valmo/orbeck.UDL"));
        ASSERT_TRUE(c.make(local));
        ADOConnection c1;
        c1.setConnectionString(QStringLiteral("FILE NAME=c:\\valmo\\orbeck.UDL"));
        const QString message = openError(c1);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.said))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("不存在"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("c:\\valmo\\orbeck.UDL"))) << message.toStdString();
        EXPECT_TRUE(message.contains(local)) << message.toStdString();
    }
}

// A malformed data link file is named, on every provider, and its password never shown: neither in
// an unclosed quote nor written without its "=".
TEST(Connection, MalformedDataLinkFileIsNamed) {
    QTemporaryDir dir;
    const QString udl = dir.filePath(QStringLiteral("bad.udl"));
    // The first text leaves its quote open; the others write the password behind a blank instead
    // of an equals sign, once for each kind of provider. In the last one more settings follow the
    // broken part.
    for (const char* text :
         {"Provider=SQLite;Password=\"Zq9Geheim", "Provider=SQLite;Data Source=x.db;Password Zq9Geheim",
          "Provider=SQLOLEDB.1;Data Source=db1;User ID=maint;Password Zq9Geheim",
          "Provider=PostgreSQL;Data Source=127.0.0.1;User ID=maint;pwd Zq9Geheim",
          "Provider=MSDASQL.1;Data Source=maint;User ID=maint;Password Zq9Geheim;Initial Catalog=m"}) {
        SCOPED_TRACE(text);
        ostrivan::test::writeDataLink(udl, QString::fromUtf8(text));
        ADOConnection c;
        // Sets the file directly instead of through FILE NAME= in a connection string, so the
        // error must name it on this way in too.
        c.setDataLinkFile(udl);
        const QString message = openError(c);
        EXPECT_TRUE(message.contains(udl)) << message.toStdString();
        EXPECT_FALSE(message.contains(kSecret)) << message.toStdString();
    }
}

// SQLite creates a missing database when it is opened for writing. Here the open must fail, name
// the full path next to the data link file, and leave no empty file behind.
TEST(Connection, MissingSqliteFileIsNotCreated) {
    QTemporaryDir dir;
    const QString udl = dir.filePath(QStringLiteral("maint.udl"));
    ostrivan::test::writeDataLink(udl, QStringLiteral("Provider=SQLite;Data Source=gone.db"));
    ADOConnection c;
    c.setConnectionString(QStringLiteral("FILE NAME=") + udl);
    const QString message = openError(c);
    EXPECT_TRUE(message.contains(dir.filePath(QStringLiteral("gone.db")))) << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("gone.db"))));
}

TEST(Connection, EachOpenHasItsOwnQtConnectionRemovedOnClose) {
    // Connections left by other code in the process are counted first, so the checks below look
    // only at what this test adds.
    const QStringList before = QSqlDatabase::connectionNames();
    const QString init =
        QStringLiteral("Provider=SQLite;Data Source=\"%1\"").arg(ostrivan::test::demoDatabase());
    {
        ADOConnection a, b;
        a.setConnectionString(init);
        b.setConnectionString(init);
        a.open();
        b.open();
        // Declared after the connection it points to, so it is destroyed before it.
        ADOQuery q(&a);
        q.setSQL(QStringLiteral("SELECT count(*) AS n FROM prjmaintain WHERE id <> ?"));
        q.setParameter(QStringLiteral("0"));
        q.open();
        // Two more, not three: the query runs on the connection of a and makes none of its own.
        EXPECT_EQ(QSqlDatabase::connectionNames().size(), before.size() + 2);
        a.close();
        EXPECT_FALSE(QSqlDatabase::connectionNames().contains(a.database().connectionName()));
        EXPECT_EQ(QSqlDatabase::connectionNames().size(), before.size() + 1);
        EXPECT_EQ(q.fieldAsString(QStringLiteral("n")), QStringLiteral("10"));  // rows stay in memory
    }
    // Only a was closed by hand; b has to give up its connection when it is destroyed at the end
    // of the block.
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
}

// Nobody calls open() on the connection: the query does it. The data link file is missing the
// first time and written before the second, so the same query, with its SQL and parameter
// unchanged, must read the file again and succeed.
TEST(Connection, QueryOnAClosedConnectionOpensItAndRetriesAfterAFailure) {
    QTemporaryDir dir;
    const QString udl = dir.filePath(QStringLiteral("later.udl"));
    ADOConnection c;
    c.setConnectionString(QStringLiteral("FILE NAME=") + udl);
    ADOQuery q(&c);
    q.setSQL(QStringLiteral("SELECT id FROM prjmaintain WHERE id = ?"));
    q.setParameter(QStringLiteral("1001"));
    EXPECT_THROW(q.open(), Error);
    // The failed attempt must not leave the query looking as if it had rows.
    EXPECT_FALSE(q.active());
    ostrivan::test::writeDataLink(
        udl, QStringLiteral("Provider=SQLite;Data Source=\"%1\"").arg(ostrivan::test::demoDatabase()));
    q.open();
    EXPECT_TRUE(c.connected());
    EXPECT_EQ(q.rowCount(), 1);
}

TEST(SqlServerConnection, NothingListeningFailsAtOnceWithAClearError) {
    // Bound but not listening, so the kernel refuses a connection straight away.
    const LoopbackPort closed(false);
    ASSERT_TRUE(closed.bound());
    ADOConnection c;
    c.setConnectionString(QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;Initial Catalog=maint;"
                                         "User ID=sa;Password=%2;Connect Timeout=5")
                              .arg(closed.port())
                              .arg(kSecret));
    QElapsedTimer clock;
    clock.start();
    const QString message = openError(c);
    // A refused connection needs no waiting for the timeout.
    EXPECT_LT(clock.elapsed(), 5000);
    // The server is named with its port, in the comma form the connection string uses.
    EXPECT_TRUE(message.contains(QStringLiteral("SQL Server 127.0.0.1,%1").arg(closed.port())))
        << message.toStdString();
    EXPECT_FALSE(message.contains(kSecret)) << message.toStdString();
}

// A server that takes the connection and then says nothing: SQL Server through FreeTDS, PostgreSQL.
// The call gives up after the Connect Timeout of the string, not the default 15 s. The drivers
// count whole seconds (the limit may end up to a second early); the upper bound leaves room for
// a loaded machine.
TEST(Connection, SilentServerFailsWithinTheConnectTimeout) {
    const LoopbackPort silent(true);
    ASSERT_TRUE(silent.bound());
    // Short enough to keep the test quick, and far enough from the default of 15 seconds to tell
    // the two apart.
    constexpr int kTimeoutSeconds = 2;
    // The SQL Server password ends in ";x", so it needs quotes here and braces in the ODBC string.
    // The search for the secret still finds its first part if the message shows it.
    const char* initStrings[] = {
        "Provider=SQLOLEDB.1;Data Source=127.0.0.1,%1;Initial Catalog=maint;User ID=sa;Password=\"%2;x\";"
        "Connect Timeout=%3",
        "Provider=PostgreSQL;Data Source=127.0.0.1,%1;Initial Catalog=maint;User ID=maint;Password=%2;"
        "Connect Timeout=%3",
    };
    for (const char* initString : initStrings) {
        SCOPED_TRACE(initString);
        ADOConnection c;
        c.setConnectionString(
            QString::fromUtf8(initString).arg(silent.port()).arg(kSecret).arg(kTimeoutSeconds));
        QElapsedTimer clock;
        clock.start();
        const QString message = openError(c);
        const qint64 waited = clock.elapsed();
        // With 2 seconds set, a wait of up to 1000 ms counts as giving up too early.
        EXPECT_GT(waited, (kTimeoutSeconds - 1) * 1000) << "gave up before the server had its time";
        // The limit is 6000 ms, so an open that ignored the string and waited the default 15
        // seconds would fail here.
        EXPECT_LT(waited, 3 * kTimeoutSeconds * 1000) << "waited longer than the Connect Timeout";
        EXPECT_TRUE(message.contains(QStringLiteral("无法连接数据库"))) << message.toStdString();
        EXPECT_FALSE(message.contains(kSecret)) << message.toStdString();
    }
}

TEST(OdbcConnection, UnknownDataSourceCarriesTheDriverManagersMessage) {
    // Points unixODBC at a file that is not there, so data sources set up for the user running the
    // test play no part.
    ScopedEnv ini("ODBCINI", "/nonexistent/odbc.ini");
    ADOConnection c;
    c.setConnectionString(
        QStringLiteral("Provider=MSDASQL.1;Data Source=没有这个数据源;User ID=u;Password=%1").arg(kSecret));
    const QString message = openError(c);
    // The data source is named as the user wrote it, Chinese characters intact.
    EXPECT_TRUE(message.contains(QStringLiteral("ODBC 数据源 没有这个数据源"))) << message.toStdString();
    EXPECT_FALSE(message.contains(kSecret)) << message.toStdString();
}

TEST(OdbcConnection, EchoedPasswordIsScrubbedFromDriverMessages) {
    // A driver path that does not exist: the driver manager names the whole driver string it got.
    ADOConnection c;
    // A single arg() call fills both %1, so the password stands in the driver path as well as in
    // the password setting. A message that repeats only the path would therefore show it too.
    c.setConnectionString(QStringLiteral("Provider=MSDASQL;Extended Properties=\"DRIVER=/nonexistent/%1.so\";"
                                         "User ID=u;Password=%1")
                              .arg(kSecret));
    const QString message = openError(c);
    // The message must still say that the connection failed; only the password is taken out of it.
    EXPECT_TRUE(message.contains(QStringLiteral("无法连接数据库"))) << message.toStdString();
    EXPECT_FALSE(message.contains(kSecret)) << message.toStdString();
}

}  // namespace
