// SPDX-License-Identifier: Apache-2.0
#include "data/ConnectionSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "app/BoundedText.h"
#include "app/Error.h"
#include "app/WindowsPath.h"

namespace ostrivan::data {

namespace {

// Turns an initstring into the driver name, connection text and options that a Qt SQL connection
// needs. fromInitString is the way in: mapInitString picks one of four mappers by the provider's
// name, and that mapper fills a single ConnectionSettings or throws. The mappers share the key
// spellings below and the helpers that check ports and time limits and quote ODBC values. An Error
// thrown on the way passes back through fromInitString, where withoutSecret masks the password
// before the caller sees the text.
const QStringList kDataSource = {QStringLiteral("Data Source"), QStringLiteral("Server"),
                                 QStringLiteral("Address"), QStringLiteral("Addr"),
                                 QStringLiteral("Network Address")};
const QStringList kCatalog = {QStringLiteral("Initial Catalog"), QStringLiteral("Database")};
const QStringList kUser = {QStringLiteral("User ID"), QStringLiteral("UID"), QStringLiteral("User")};
// fromInitString goes through this list too when it masks errors, so a spelling added here is both
// read and masked.
const QStringList kPassword = {QStringLiteral("Password"), QStringLiteral("PWD")};

// Compiled once per process, not on every connection.
QRegularExpression providerPattern(const char* pattern) {
    // Case does not count: "sqloledb.1" and "SQLOLEDB.1" pick the same mapper.
    return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
}

// A missing key arrives as empty text and counts as false, as does anything but the three words,
// "1" included.
bool isTrue(const QString& v) {
    const QString s = v.trimmed().toLower();
    return s == u"sspi" || s == u"true" || s == u"yes";
}

// The result is at least 1: a missing or blank value and "0" give 15, "30" gives 30, while "-1"
// and "abc" throw.
int connectTimeout(const InitString& init) {
    const QString text = init.value(QStringLiteral("Connect Timeout")).trimmed();
    if (text.isEmpty()) return ConnectionSettings::DefaultConnectTimeout;
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (!ok || seconds < 0)
        throw Error(QStringLiteral("连接字符串的 Connect Timeout 应是秒数,不是 %1").arg(bounded(text)));
    // 0 would let a silent server hold the caller for good.
    return seconds == 0 ? ConnectionSettings::DefaultConnectTimeout : seconds;
}

// Returns 1 to 65535 or throws. Blanks around the number are accepted, but empty text is not, so
// an address ending in a bare comma is refused. `dataSource` serves the message alone.
int portNumber(const QString& text, const QString& dataSource) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        throw Error(QStringLiteral("服务器地址 %1 的端口号 %2 不对")
                        .arg(bounded(dataSource), bounded(text.trimmed())));
    return port;
}

// A value of an ODBC connection string: braced when it holds ';' or blanks at its ends.
QString odbcValue(const QString& value, const QString& what) {
    // The message carries only the label `what`, never the value, because the value may be the
    // password.
    if (value.contains(u'}'))
        throw Error(
            QStringLiteral("%1 含有字符 \"}\",ODBC 连接字符串无法传递它;请改用不含 \"}\" 的%1").arg(what));
    // '=' and '{' call for braces too. "a;b" becomes "{a;b}", where the bare text would end at the
    // ';' and start a new attribute; "sa" stays as it is.
    if (value.contains(u';') || value.contains(u'{') || value.contains(u'=') || value != value.trimmed())
        return u'{' + value + u'}';
    return value;
}

// Either key is enough for a refusal. Both ODBC mappers call this first, so the user reads this
// reason and not a later complaint about a missing server or log-in.
void rejectIntegratedSecurity(const InitString& init) {
    if (isTrue(init.value(QStringLiteral("Integrated Security"))) ||
        isTrue(init.value(QStringLiteral("Trusted_Connection"))))
        throw Error(
            QStringLiteral("Windows 集成身份验证(Integrated Security / Trusted_Connection)在本机不可用;"
                           "请在数据链接文件里写明 User ID 和 Password"));
}

// Takes the address apart from the outside in: protocol prefix, then port, then instance.
// "tcp:db1\SALES,1500" gives host db1, instance SALES and port 1500. The ODBC string is then built
// from those pieces.
void mapSqlServer(const InitString& init, ConnectionSettings& s) {
    rejectIntegratedSecurity(init);
    const QString dataSource = init.valueOfAny(kDataSource).trimmed();
    if (dataSource.isEmpty())
        throw Error(QStringLiteral("数据链接文件没有写 SQL Server 服务器(Data Source)"));
    // `rest` is cut down step by step; `dataSource` stays whole for the messages and the target.
    QString rest = dataSource;
    if (rest.startsWith(QStringLiteral("tcp:"), Qt::CaseInsensitive))
        rest = rest.mid(4);
    else if (QRegularExpression(QStringLiteral("^(np|lpc|admin):"), QRegularExpression::CaseInsensitiveOption)
                 .match(rest)
                 .hasMatch())
        throw Error(
            QStringLiteral("服务器地址 %1: 只能通过 TCP 连接 SQL Server,命名管道和共享内存在本机不可用")
                .arg(bounded(dataSource)));
    // -1 means that no port was written; portNumber never returns less than 1, so `port > 0` tells
    // the two cases apart below.
    int port = -1;
    // The port has to go before the backslash is looked for, or "db1\SALES,1500" would give the
    // instance name "SALES,1500".
    const qsizetype comma = rest.indexOf(u',');
    if (comma >= 0) {
        port = portNumber(rest.mid(comma + 1), dataSource);
        rest = rest.left(comma);
    }
    QString host = rest.trimmed(), instance;
    const qsizetype slash = host.indexOf(u'\\');
    if (slash >= 0) {
        instance = host.mid(slash + 1).trimmed();
        host = host.left(slash).trimmed();
    }
    // Compared after the instance is cut off, so ".\SALES" becomes localhost with the instance
    // SALES.
    if (host == u"." || host.compare(QStringLiteral("(local)"), Qt::CaseInsensitive) == 0)
        host = QStringLiteral("localhost");
    // Catches addresses such as ",1433" or "\SALES", which are not empty but leave no host once
    // they are cut up.
    if (host.isEmpty()) throw Error(QStringLiteral("服务器地址 %1 没有主机名").arg(bounded(dataSource)));

    const int timeout = connectTimeout(init);
    const QString catalog = init.valueOfAny(kCatalog);
    // Both are kept as written, neither trimmed nor braced; only the copies that go into the ODBC
    // string are quoted.
    s.userName = init.valueOfAny(kUser);
    s.password = init.valueOfAny(kPassword);

    QStringList parts;
    parts << QStringLiteral("DRIVER={FreeTDS}");
    // "db1" gives SERVER=db1;PORT=1433, and "db1\SALES,1500" gives SERVER=db1;PORT=1500 with the
    // instance name dropped. Only an instance without a port goes to the other branch.
    if (port > 0 || instance.isEmpty()) {
        // A known port skips the instance look-up, which costs seconds.
        parts << QStringLiteral("SERVER=") + odbcValue(host, QStringLiteral("服务器名"))
              << QStringLiteral("PORT=%1").arg(port > 0 ? port : 1433);
    } else {
        // No PORT here: the instance's port is not known, and 1433 could reach a different
        // instance on the same host.
        parts << QStringLiteral("SERVER=") + odbcValue(host + u'\\' + instance, QStringLiteral("服务器名"));
    }
    // An empty catalog, user or password leaves its key out altogether, so no empty value is sent
    // in its place.
    if (!catalog.isEmpty())
        parts << QStringLiteral("DATABASE=") + odbcValue(catalog, QStringLiteral("数据库名"));
    if (!s.userName.isEmpty())
        parts << QStringLiteral("UID=") + odbcValue(s.userName, QStringLiteral("用户名"));
    if (!s.password.isEmpty())
        parts << QStringLiteral("PWD=") + odbcValue(s.password, QStringLiteral("密码"));
    // Current servers speak TDS 7.4; Qt turns Unicode off for FreeTDS, so text must come as UTF-8;
    // the driver honours only its own Timeout as a log-in limit.
    parts << QStringLiteral("TDS_Version=7.4") << QStringLiteral("ClientCharset=UTF-8")
          << QStringLiteral("Timeout=%1").arg(timeout);
    s.driver = QStringLiteral("QODBC");
    // The whole connection string travels as the database name, which is how QODBC accepts a
    // connection without a DSN.
    s.databaseName = parts.join(u';');
    s.connectOptions = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(timeout);
    // Built from the address and catalog alone, since this text is meant for messages and must not
    // carry the log-in.
    s.target = QStringLiteral("SQL Server %1").arg(bounded(dataSource)) +
               (catalog.isEmpty() ? QString() : QStringLiteral(" 数据库 %1").arg(bounded(catalog)));
}

// The PWD of an ODBC connection string, so that it can be kept out of messages.
QString odbcPassword(const QString& odbc) {
    // The key must stand at the start or after a ';', so a longer key that ends in PWD does not
    // match. The braced form is tried first and lets ';' and a doubled '}' through: "PWD={a;b}}c}"
    // is captured whole and comes out as "a;b}c".
    static const QRegularExpression re(
        QStringLiteral("(?:^|;)\\s*PWD\\s*=\\s*(\\{(?:[^}]|\\}\\})*\\}|[^;]*)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(odbc);
    if (!m.hasMatch()) return {};
    QString v = m.captured(1).trimmed();
    if (v.startsWith(u'{') && v.endsWith(u'}'))
        v = v.mid(1, v.size() - 2).replace(QStringLiteral("}}"), QStringLiteral("}"));
    return v;
}

// `key` goes into the pattern unescaped, so it must be a plain word, as the callers' fixed names
// are. A braced value comes back with its braces ("{FreeTDS}"), and a missing key looks the same
// as an empty one.
QString odbcAttribute(const QString& odbc, const QString& key) {
    const QRegularExpression re(QStringLiteral("(?:^|;)\\s*%1\\s*=\\s*(\\{[^}]*\\}|[^;]*)").arg(key),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(odbc);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// Extended Properties is the base string, and Data Source becomes a DSN only when that is empty.
// The initstring's catalog, user and password just fill gaps: with "DSN=shop;DATABASE=a" and the
// catalog b, the string keeps a.
void mapOdbc(const InitString& init, ConnectionSettings& s) {
    rejectIntegratedSecurity(init);
    QString odbc = init.value(QStringLiteral("Extended Properties")).trimmed();
    const QString dataSource = init.valueOfAny(kDataSource).trimmed();
    if (odbc.isEmpty() && dataSource.isEmpty())
        throw Error(QStringLiteral("数据链接文件没有写 ODBC 数据源(Data Source 或 Extended Properties)"));
    if (odbc.isEmpty()) odbc = QStringLiteral("DSN=") + odbcValue(dataSource, QStringLiteral("数据源名"));
    while (odbc.endsWith(u';')) odbc.chop(1);
    // Read before anything is appended, so that the test further down can tell whether the string
    // brought a password of its own. The trailing ';' are gone by now because each appended piece
    // starts with one.
    s.password = odbcPassword(odbc);
    const QString user = init.valueOfAny(kUser);
    const QString password = init.valueOfAny(kPassword);
    const QString catalog = init.valueOfAny(kCatalog);
    if (!catalog.isEmpty() && odbcAttribute(odbc, QStringLiteral("DATABASE")).isEmpty())
        odbc += QStringLiteral(";DATABASE=") + odbcValue(catalog, QStringLiteral("数据库名"));
    if (!user.isEmpty() && odbcAttribute(odbc, QStringLiteral("UID")).isEmpty())
        odbc += QStringLiteral(";UID=") + odbcValue(user, QStringLiteral("用户名"));
    // The field and the PWD attribute are set together, so the password kept for masking is the
    // one that is sent.
    if (!password.isEmpty() && s.password.isEmpty()) {
        s.password = password;
        odbc += QStringLiteral(";PWD=") + odbcValue(password, QStringLiteral("密码"));
    }
    s.userName = user;
    s.driver = QStringLiteral("QODBC");
    s.databaseName = odbc;
    s.connectOptions = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(connectTimeout(init));
    // Looked up in the finished string, so a DSN made from Data Source is found as well; a string
    // without one is named by its driver.
    const QString dsn = odbcAttribute(odbc, QStringLiteral("DSN"));
    s.target =
        dsn.isEmpty()
            ? QStringLiteral("ODBC 驱动 %1").arg(bounded(odbcAttribute(odbc, QStringLiteral("DRIVER"))))
            : QStringLiteral("ODBC 数据源 %1").arg(bounded(dsn));
}

// Resolves the file in a fixed order: local form, then folder, then clean-up. With the folder
// "/srv/links", the local path "../db/a.sqlite" ends as "/srv/db/a.sqlite".
void mapSqlite(const InitString& init, const QString& folder, ConnectionSettings& s) {
    const QString written = init.valueOfAny(kDataSource).trimmed();
    if (written.isEmpty()) throw Error(QStringLiteral("数据链接文件没有写 SQLite 数据库文件(Data Source)"));
    QString local = toLocalPath(written);
    // Tested on the local form, since QFileInfo judges paths by the rules of this system. The base
    // is the data link's folder, not the process's working directory, which may differ from run to
    // run.
    if (QFileInfo(local).isRelative()) local = QDir(folder).absoluteFilePath(local);
    local = QDir::cleanPath(local);
    // Opening a missing file would create an empty database and report tables missing instead;
    // anything else than a plain file is said to be what it is (a FIFO would wait for a writer).
    const QFileInfo info(local);
    // Comes before the plain isFile() test, which is false for a folder and for a missing file
    // alike; what gets past here and still fails is missing.
    if (info.exists() && !info.isFile())
        throw Error(QStringLiteral("SQLite 数据库文件 %1(本地路径 %2)%3")
                        .arg(bounded(written), bounded(local),
                             info.isDir() ? QStringLiteral("这是一个文件夹,不是文件") : QStringLiteral("不是普通文件")));
    if (!info.isFile())
        throw Error(
            QStringLiteral("SQLite 数据库文件 %1 不存在(本地路径 %2)").arg(bounded(written), bounded(local)));
    s.driver = QStringLiteral("QSQLITE");
    s.databaseName = local;
    // With this option SQLite neither creates the file nor lets a statement change it.
    s.connectOptions = QStringLiteral("QSQLITE_OPEN_READONLY");
    s.target = QStringLiteral("SQLite 数据库 %1").arg(bounded(local));
}

// An empty address is allowed here, unlike in the other mappers: libpq then falls back to its
// default, local host.
void mapPostgres(const InitString& init, ConnectionSettings& s) {
    const QString dataSource = init.valueOfAny(kDataSource).trimmed();
    QString host = dataSource;
    // libpq takes a host that starts with '/' as the folder of a Unix socket, so a ',' or ':' in
    // it belongs to the path and is not cut off.
    if (!host.startsWith(u'/')) {
        // Both "db1:5433" and "db1,5433" give host db1 and port 5433.
        const qsizetype sep = host.lastIndexOf(QRegularExpression(QStringLiteral("[,:]")));
        if (sep >= 0) {
            s.port = portNumber(host.mid(sep + 1), dataSource);
            host = host.left(sep).trimmed();
        }
    }
    const QString port = init.value(QStringLiteral("Port")).trimmed();
    // A Port key wins over a port in the address, though that one has been checked already and
    // must be valid too. With neither, the port stays -1 and the driver uses its default.
    if (!port.isEmpty()) s.port = portNumber(port, dataSource + u':' + port);
    s.driver = QStringLiteral("QPSQL");
    s.hostName = host;
    s.databaseName = init.valueOfAny(kCatalog);
    s.userName = init.valueOfAny(kUser);
    s.password = init.valueOfAny(kPassword);
    // The layer only reads: every transaction of the session is read-only, so a statement that
    // would change data (also one behind a query in the same text) is refused by the server. The
    // server's notices stay with it: libpq would print them on the host's standard error. Money
    // comes in the C locale's form ("-$1,234.56"), which ADOQuery reads as a number.
    s.connectOptions =
        QStringLiteral("connect_timeout=%1;options='-c default_transaction_read_only=on -c client_min_messages=error "
                       "-c lc_monetary=C'")
            .arg(connectTimeout(init));
    s.target =
        QStringLiteral("PostgreSQL %1")
            .arg(dataSource.isEmpty() ? QStringLiteral("(本机)") : bounded(dataSource)) +
        (s.databaseName.isEmpty() ? QString() : QStringLiteral(" 数据库 %1").arg(bounded(s.databaseName)));
}

// The patterns are anchored at both ends, so a name matches as a whole or not at all, and an
// unknown one is refused with the list of usable providers.
ConnectionSettings mapInitString(const InitString& init, const QString& dataLinkFolder) {
    ConnectionSettings s;
    s.provider = init.value(QStringLiteral("Provider")).trimmed();
    if (s.provider.isEmpty()) throw Error(QStringLiteral("数据库连接字符串没有写提供程序(Provider)"));
    // The version may be glued on, follow a dot, or both: "MSOLEDBSQL19", "SQLOLEDB.1" and
    // "SQLNCLI11.1" all match.
    static const QRegularExpression sqlServer =
        providerPattern("^(SQLOLEDB|SQLNCLI\\d*|MSOLEDBSQL\\d*)(\\.\\d+)?$");
    static const QRegularExpression odbc = providerPattern("^MSDASQL(\\.\\d+)?$");
    static const QRegularExpression sqlite = providerPattern("^SQLite$");
    static const QRegularExpression postgres = providerPattern("^PostgreSQL$");
    if (sqlServer.match(s.provider).hasMatch())
        mapSqlServer(init, s);
    else if (odbc.match(s.provider).hasMatch())
        mapOdbc(init, s);
    else if (sqlite.match(s.provider).hasMatch())
        mapSqlite(init, dataLinkFolder, s);
    else if (postgres.match(s.provider).hasMatch())
        mapPostgres(init, s);
    else
        throw Error(
            QStringLiteral("数据库提供程序 %1 在本机不可用(可用: SQLOLEDB、SQLNCLI、MSOLEDBSQL、MSDASQL、"
                           "SQLite、PostgreSQL)")
                .arg(bounded(s.provider)));
    return s;
}

}  // namespace

// Masks here, once for all mappers, so a new message in any of them is covered without a step of
// its own. Both password spellings are tried because an initstring may hold both.
ConnectionSettings ConnectionSettings::fromInitString(const InitString& init, const QString& dataLinkFolder) {
    try {
        return mapInitString(init, dataLinkFolder);
    } catch (const Error& e) {
        // A refusal may quote the initstring's own text (a provider name, a server); never its password.
        QString text = e.message();
        for (const QString& key : kPassword)
            if (init.contains(key)) text = withoutSecret(text, init.value(key));
        throw Error(text);
    }
}

namespace {

// The limit to ASCII matters because isLetterOrNumber() is true for Chinese characters as well: in
// "密码abc错误" the secret "abc" is masked alone, and the words around it stay readable.
bool isAsciiWordChar(QChar c) {
    return c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_');
}

}  // namespace

// Matches by exact case and masks from left to right. With the secret "x", "expired" becomes "***"
// as a whole.
QString withoutSecret(QString text, const QString& secret) {
    // indexOf() finds empty text at every position, so without this return a text would be filled
    // with masks.
    if (secret.isEmpty()) return text;
    // A copy glued to ASCII letters or digits is a piece of a word ("x" in "expired"): the whole
    // word goes, since masking the copy alone would show the secret by what is left around it.
    const bool wordStart = isAsciiWordChar(secret.front()), wordEnd = isAsciiWordChar(secret.back());
    for (qsizetype at = text.indexOf(secret); at >= 0; at = text.indexOf(secret, at)) {
        qsizetype start = at, end = at + secret.size();
        // Each side grows only if the secret's own end there is a word character: the secret "-7"
        // in "ab-7cd" gives "ab***", taking the letters after it but not those before.
        if (wordStart)
            while (start > 0 && isAsciiWordChar(text[start - 1])) --start;
        if (wordEnd)
            while (end < text.size() && isAsciiWordChar(text[end])) ++end;
        text.replace(start, end - start, QStringLiteral("***"));
        // Goes on behind the three stars, so a secret such as "*" is not found again in its own
        // mask, which would never end.
        at = start + 3;
    }
    return text;
}

}  // namespace ostrivan::data
