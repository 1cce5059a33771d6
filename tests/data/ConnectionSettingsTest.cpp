// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "app/Error.h"
#include "data/ConnectionSettings.h"

using ostrivan::Error;
using ostrivan::data::ConnectionSettings;
using ostrivan::data::InitString;

namespace {

// Distinctive, so that any message that leaks it is caught.
const char* const kSecret = "Zq9Geheim";

// Runs both steps a test needs, parsing the init string and mapping it to Qt's settings. The
// folder is the base for a relative SQLite file; an Error from either step reaches the caller.
ConnectionSettings map(const QString& init, const QString& folder = QString()) {
    return ConnectionSettings::fromInitString(InitString::parse(init), folder);
}

// One SQL Server init string with the two texts it must turn into.
struct SqlServerCase {
    const char* init;
    const char* odbc;  // the ODBC connection string Qt's driver gets
    // Qt's connect options, which repeat the login timeout that also stands at the end of the ODBC
    // string.
    const char* options;
};

class SqlServerMapping : public ::testing::TestWithParam<SqlServerCase> {};

// Whatever the provider is called (SQLOLEDB, SQLNCLI, MSOLEDBSQL, with or without a version), the
// result is a FreeTDS connection string for Qt's ODBC driver.
TEST_P(SqlServerMapping, GivesFreeTdsOptions) {
    const SqlServerCase& c = GetParam();
    const ConnectionSettings s = map(QString::fromUtf8(c.init));
    EXPECT_EQ(s.driver, QStringLiteral("QODBC"));
    EXPECT_EQ(s.databaseName.toStdString(), c.odbc);
    EXPECT_EQ(s.connectOptions.toStdString(), c.options);
    // target must not carry the password, although databaseName has to.
    EXPECT_FALSE(s.target.contains(QString::fromLatin1(kSecret)));
}

// A macro rather than a constant, so that the compiler can join it with the literals around it. It
// stops after "Timeout=" and each row adds its own seconds.
#define TAIL "TDS_Version=7.4;ClientCharset=UTF-8;Timeout="
// A server without a port gets 1433, but a named instance gets no PORT at all. When both are given
// the port wins: db1\SQLEXPRESS,1500 becomes SERVER=db1;PORT=1500 and the instance is dropped. "."
// and "(local)" become localhost, also in front of an instance, and a tcp: prefix goes. A Connect
// Timeout that is missing or 0 gives 15 seconds. A database, user or password that is not in the
// init string leaves its key out instead of leaving it empty.
INSTANTIATE_TEST_SUITE_P(
    DataSourceForms, SqlServerMapping,
    ::testing::Values(
        SqlServerCase{"Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Password=Zq9Geheim;"
                      "Initial Catalog=maint;Data Source=db1",
                      "DRIVER={FreeTDS};SERVER=db1;PORT=1433;DATABASE=maint;UID=sa;PWD=Zq9Geheim;" TAIL "15",
                      "SQL_ATTR_LOGIN_TIMEOUT=15"},
        SqlServerCase{"Provider=SQLOLEDB;Data Source=db1,1500;User ID=sa",
                      "DRIVER={FreeTDS};SERVER=db1;PORT=1500;UID=sa;" TAIL "15", "SQL_ATTR_LOGIN_TIMEOUT=15"},
        SqlServerCase{"Provider=SQLNCLI11;Data Source=db1\\SQLEXPRESS",
                      "DRIVER={FreeTDS};SERVER=db1\\SQLEXPRESS;" TAIL "15", "SQL_ATTR_LOGIN_TIMEOUT=15"},
        SqlServerCase{"Provider=SQLNCLI10.1;Data Source=db1\\SQLEXPRESS,1500",
                      "DRIVER={FreeTDS};SERVER=db1;PORT=1500;" TAIL "15", "SQL_ATTR_LOGIN_TIMEOUT=15"},
        SqlServerCase{"Provider=MSOLEDBSQL;Data Source=tcp:10.0.0.7,14330;Connect Timeout=2",
                      "DRIVER={FreeTDS};SERVER=10.0.0.7;PORT=14330;" TAIL "2", "SQL_ATTR_LOGIN_TIMEOUT=2"},
        SqlServerCase{"Provider=MSOLEDBSQL19;Data Source=.",
                      "DRIVER={FreeTDS};SERVER=localhost;PORT=1433;" TAIL "15", "SQL_ATTR_LOGIN_TIMEOUT=15"},
        SqlServerCase{"Provider=sqloledb;Data Source=(local)",
                      "DRIVER={FreeTDS};SERVER=localhost;PORT=1433;" TAIL "15", "SQL_ATTR_LOGIN_TIMEOUT=15"},
        SqlServerCase{"Provider=SQLOLEDB;Data Source=(local)\\INST",
                      "DRIVER={FreeTDS};SERVER=localhost\\INST;" TAIL "15", "SQL_ATTR_LOGIN_TIMEOUT=15"},
        SqlServerCase{"Provider=SQLOLEDB;Server=db1;Database=maint;Connect Timeout=0",
                      "DRIVER={FreeTDS};SERVER=db1;PORT=1433;DATABASE=maint;" TAIL "15",
                      "SQL_ATTR_LOGIN_TIMEOUT=15"},
        // ';' in a value goes in braces, so it cannot end the value early.
        SqlServerCase{"Provider=SQLOLEDB;Data Source=db1;User ID=sa;Password=\"Zq9;Geheim\"",
                      "DRIVER={FreeTDS};SERVER=db1;PORT=1433;UID=sa;PWD={Zq9;Geheim};" TAIL "15",
                      "SQL_ATTR_LOGIN_TIMEOUT=15"},
        SqlServerCase{"Provider=SQLOLEDB;Data Source=db1;Integrated Security=False;User ID=sa",
                      "DRIVER={FreeTDS};SERVER=db1;PORT=1433;UID=sa;" TAIL "15",
                      "SQL_ATTR_LOGIN_TIMEOUT=15"}));
#undef TAIL

// One init string for ODBC or PostgreSQL with the separate Qt settings expected from it.
struct OtherCase {
    const char* init;
    const char* driver;
    // For QODBC this is the whole connection string, for QPSQL just the name of the database.
    const char* databaseName;
    const char* host;
    // -1 where no port is set, as in the ODBC rows, whose server details are all inside
    // databaseName.
    int port;
    const char* options;
};

class OtherMapping : public ::testing::TestWithParam<OtherCase> {};

// Compares each setting on its own, so a value that lands in the wrong one is seen in both places.
TEST_P(OtherMapping, GivesDriverOptions) {
    const OtherCase& c = GetParam();
    const ConnectionSettings s = map(QString::fromUtf8(c.init));
    EXPECT_EQ(s.driver.toStdString(), c.driver);
    EXPECT_EQ(s.databaseName.toStdString(), c.databaseName);
    EXPECT_EQ(s.hostName.toStdString(), c.host);
    EXPECT_EQ(s.port, c.port);
    EXPECT_EQ(s.connectOptions.toStdString(), c.options);
}

// A plain ODBC Data Source becomes a DSN. Extended Properties are kept as written and the
// database, user and password are added behind them, unless they already hold a UID and PWD, which
// then win over User ID=u and Password=p. PostgreSQL takes its port after a comma, after a colon
// or from Port, and a host that is a path, /run/pg, names the folder of a Unix socket. Its options
// make transactions read-only by default, hold back notices and fix the money format.
INSTANTIATE_TEST_SUITE_P(
    Providers, OtherMapping,
    ::testing::Values(
        OtherCase{"Provider=MSDASQL.1;Data Source=维修库;User ID=u;Password=Zq9Geheim", "QODBC",
                  "DSN=维修库;UID=u;PWD=Zq9Geheim", "", -1, "SQL_ATTR_LOGIN_TIMEOUT=15"},
        OtherCase{"Provider=MSDASQL;Extended Properties=\"DRIVER={PostgreSQL Unicode};SERVER=h;PORT=5432\";"
                  "Initial Catalog=maint;User ID=u;Password=\"a;b\";Connect Timeout=3",
                  "QODBC", "DRIVER={PostgreSQL Unicode};SERVER=h;PORT=5432;DATABASE=maint;UID=u;PWD={a;b}",
                  "", -1, "SQL_ATTR_LOGIN_TIMEOUT=3"},
        OtherCase{"Provider=MSDASQL;Extended Properties=\"DSN=x;UID=a;PWD=b\";User ID=u;Password=p", "QODBC",
                  "DSN=x;UID=a;PWD=b", "", -1, "SQL_ATTR_LOGIN_TIMEOUT=15"},
        OtherCase{"Provider=PostgreSQL;Data Source=127.0.0.1,5433;Initial Catalog=maint;User ID=u", "QPSQL",
                  "maint", "127.0.0.1", 5433, "connect_timeout=15;options='-c default_transaction_read_only=on -c client_min_messages=error -c lc_monetary=C'"},
        OtherCase{"Provider=postgresql;Data Source=db.local:6000;Database=m;Connect Timeout=4", "QPSQL", "m",
                  "db.local", 6000, "connect_timeout=4;options='-c default_transaction_read_only=on -c client_min_messages=error -c lc_monetary=C'"},
        OtherCase{"Provider=PostgreSQL;Data Source=/run/pg;Port=5439;Initial Catalog=m", "QPSQL", "m",
                  "/run/pg", 5439, "connect_timeout=15;options='-c default_transaction_read_only=on -c client_min_messages=error -c lc_monetary=C'"}));

TEST(SqliteMapping, TakesARelativeFileFromTheDataLinkFolderAndOpensReadOnly) {
    QTemporaryDir dir;
    // The file holds just an "x", which is no database: the mapping has to find the file, not open
    // it as one.
    ostrivan::test::writeFile(dir.filePath(QStringLiteral("db/维修.db")), "x");
    const ConnectionSettings s = map(QStringLiteral("Provider=SQLite;Data Source=db/维修.db"), dir.path());
    EXPECT_EQ(s.driver, QStringLiteral("QSQLITE"));
    EXPECT_EQ(s.databaseName, dir.filePath(QStringLiteral("db/维修.db")));
    // With this option SQLite does not create a missing file and refuses writes.
    EXPECT_EQ(s.connectOptions, QStringLiteral("QSQLITE_OPEN_READONLY"));
}

// A path on drive C is looked up under the drive folder without regard to case, and the spelling
// found on disk is the one handed on.
TEST(SqliteMapping, TakesAWindowsPathUnderDriveC) {
    QTemporaryDir dir;
    ostrivan::test::ScopedEnv drive("OSTRIVAN_DRIVE_C", dir.path().toUtf8());
    ostrivan::test::writeFile(dir.filePath(QStringLiteral("Valmo/Maint.DB")), "x");
    // The folder passed here must play no part, since the path names a drive.
    const ConnectionSettings s =
        map(QStringLiteral("Provider=SQLite;Data Source=c:\\valmo\\maint.db"), "/elsewhere");
    EXPECT_EQ(s.databaseName, dir.filePath(QStringLiteral("Valmo/Maint.DB")));
}

// A folder or a FIFO where the database should be is said to be one, never "missing"; the FIFO is
// not opened (that would wait for a writer).
TEST(SqliteMapping, ADatabaseThatIsNoPlainFileIsRefusedAsWhatItIs) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("maint.db")));
    // Mode 0600 lets the test's own user open the FIFO, so a refusal comes from the kind of file
    // and not from its permissions.
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo.db"))).constData(), 0600), 0);
    const struct {
        const char *file, *expected;
    } cases[] = {{"maint.db", "这是一个文件夹,不是文件"}, {"fifo.db", "不是普通文件"}};
    for (const auto& c : cases) {
        try {
            map(QStringLiteral("Provider=SQLite;Data Source=%1").arg(QString::fromUtf8(c.file)), dir.path());
            ADD_FAILURE() << "accepted " << c.file;
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected))) << e.what();
            // The entry is there, so a message saying that it does not exist would send the user
            // looking for the wrong fault.
            EXPECT_FALSE(e.message().contains(QStringLiteral("不存在"))) << e.what();
            // The full local path has to appear, not just the relative name from the init string.
            EXPECT_TRUE(e.message().contains(dir.filePath(QString::fromUtf8(c.file)))) << e.what();
        }
    }
}

// An init string that must be refused, with a piece of text that has to be in the message.
struct BadCase {
    const char* init;
    // Usually the keyword or value at fault, so the reader can find it in the connection string.
    const char* mentions;
};

class BadMapping : public ::testing::TestWithParam<BadCase> {};

// The two checks pull against each other: the message must quote enough to show the fault, yet
// nothing that contains the password.
TEST_P(BadMapping, IsAClearErrorWithoutThePassword) {
    const BadCase& c = GetParam();
    try {
        // The folder does not need to exist; it turns the relative missing.db into
        // /nonexistent/missing.db, which one row looks for.
        map(QString::fromUtf8(c.init), QStringLiteral("/nonexistent"));
        FAIL() << "accepted: " << c.init;
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.mentions))) << e.what();
        EXPECT_FALSE(e.message().contains(QString::fromLatin1(kSecret))) << e.what();
    }
}

// The rows cover an unknown or absent provider, Windows logins, named pipes, missing data sources
// and unusable numbers: 14x33 is not a number and 70000 is above 65535, the highest port. A
// closing brace in a password is refused because values with special characters are put in braces
// in the ODBC string. In the last row the password also stands where the port belongs, so the
// quoted port has to come out as asterisks.
INSTANTIATE_TEST_SUITE_P(
    Refused, BadMapping,
    ::testing::Values(
        BadCase{"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb;Jet OLEDB:Database Password=Zq9Geheim",
                "Microsoft.Jet.OLEDB.4.0"},
        BadCase{"Data Source=db1;Password=Zq9Geheim", "Provider"},
        BadCase{"Provider=SQLOLEDB;Data Source=db1;Integrated Security=SSPI;Password=Zq9Geheim",
                "Integrated Security"},
        BadCase{"Provider=SQLNCLI11;Data Source=db1;Trusted_Connection=yes;Password=Zq9Geheim",
                "Trusted_Connection"},
        BadCase{"Provider=SQLOLEDB;Data Source=db1;User ID=sa;Password=\"Zq9Geheim}\"", "密码"},
        BadCase{"Provider=SQLOLEDB;Data Source=np:\\\\db1\\pipe\\sql\\query;Password=Zq9Geheim", "命名管道"},
        BadCase{"Provider=SQLOLEDB;Data Source=db1,14x33;Password=Zq9Geheim", "14x33"},
        BadCase{"Provider=SQLOLEDB;Data Source=db1,70000;Password=Zq9Geheim", "70000"},
        BadCase{"Provider=SQLOLEDB;Initial Catalog=maint;Password=Zq9Geheim", "Data Source"},
        BadCase{"Provider=SQLOLEDB;Data Source=db1;Connect Timeout=soon;Password=Zq9Geheim",
                "Connect Timeout"},
        BadCase{"Provider=MSDASQL;User ID=u;Password=Zq9Geheim", "ODBC"},
        BadCase{"Provider=MSDASQL;Data Source=x;User ID=u;Password=\"Zq9}Geheim\"", "密码"},
        BadCase{"Provider=SQLite;Password=Zq9Geheim", "Data Source"},
        BadCase{"Provider=SQLite;Data Source=missing.db;Password=Zq9Geheim", "/nonexistent/missing.db"},
        BadCase{"Provider=PostgreSQL;Data Source=h,port;Password=Zq9Geheim", "port"},
        // The refusal quotes the provider it was given, but not where the password stands in it.
        BadCase{"Provider=Zq9Geheim.1;Password=Zq9Geheim", "***.1"},
        BadCase{"Provider=SQLOLEDB;Data Source=db1,Zq9Geheim;PWD=Zq9Geheim", "***"}));

// Here each copy of the secret stands on its own between punctuation, blanks or the end of the
// text, so nothing but the copy itself is replaced.
TEST(Scrubbing, TakesEveryCopyOfTheSecretOut) {
    EXPECT_EQ(ostrivan::data::withoutSecret(QStringLiteral("PWD=ab1;x ab1"), QStringLiteral("ab1")),
              QStringLiteral("PWD=***;x ***"));
    // With no secret there is nothing to mask. An empty search text would otherwise match at every
    // position.
    EXPECT_EQ(ostrivan::data::withoutSecret(QStringLiteral("nothing"), QString()), QStringLiteral("nothing"));
}

// A secret that is a piece of a word takes the word with it: "timeout e***pired" would give the
// password away by the gap, and the word left whole would show it. Every copy on its own goes too.
TEST(Scrubbing, MasksTheWholeWordAroundTheSecret) {
    // The secret "x" is found inside "expired", so that whole word becomes ***. Quotes, dots,
    // equals signs and semicolons end a word: secret1B is masked and the .0 behind it stays.
    // Chinese characters next to the secret are kept, as the row with 密码 in front and 错误 behind
    // shows. A secret with punctuation of its own, such as the one starting with Pg, is still
    // matched as one piece.
    const struct {
        const char *text, *secret, *expected;
    } cases[] = {
        {"connection to server failed: timeout expired", "x", "connection to server failed: timeout ***"},
        {"password authentication failed for user \"ostrivan\"", "pass",
         "*** authentication failed for user \"ostrivan\""},
        {"unknown provider SQLOLEDB.0sword=secret1B.0", "secret1", "unknown provider SQLOLEDB.0sword=***.0"},
        {"password authentication failed for user \"ostrivan\"", "ostrivan",
         "password authentication failed for user \"***\""},
        {"DRIVER={FreeTDS};PWD=x;SERVER=h", "x", "DRIVER={FreeTDS};PWD=***;SERVER=h"},
        {"Pg;s3cr'et-9174 rejected, PWD=Pg;s3cr'et-9174", "Pg;s3cr'et-9174", "*** rejected, PWD=***"},
        {"密码秘密错误", "秘密", "密码***错误"},
        {"x", "x", "***"},
    };
    // Compared as std::string, so a row that fails shows both texts in readable form.
    for (const auto& c : cases)
        EXPECT_EQ(ostrivan::data::withoutSecret(QString::fromUtf8(c.text), QString::fromUtf8(c.secret)).toStdString(),
                  c.expected);
}

}  // namespace
