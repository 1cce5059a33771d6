#include "data/ADOQuery.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <limits>
#include <optional>
#include <vector>

#include "app/BoundedText.h"
#include "app/CallTrace.h"
#include "app/Error.h"
#include "data/ADOConnection.h"
#include "data/DateTimeValue.h"
#include "data/LibOdbc.h"
#include "data/LibPq.h"
#include "data/LibSqlite.h"
#include "data/SqlText.h"

namespace ostrivan::data {

namespace {

bool isNumber(const QVariant& v) {
    const int id = v.metaType().id();
    return id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::Double;
}

// True when `t` is already the normal form below: ASCII digits, an optional '-', no leading
// zeros, a fraction (if any) not ending in zero, and not "-0". Numbers from the drivers mostly are.
bool isNormalDecimal(const QString& t) {
    const qsizetype n = t.size();
    qsizetype i = t.startsWith(u'-') ? 1 : 0;
    const qsizetype digits = i;
    while (i < n && t[i] >= u'0' && t[i] <= u'9') ++i;
    const qsizetype whole = i - digits;
    if (whole == 0 || (whole > 1 && t[digits] == u'0')) return false;
    if (i == n) return !(digits == 1 && whole == 1 && t[1] == u'0');  // "-0"
    if (t[i] != u'.') return false;
    const qsizetype fraction = ++i;
    while (i < n && t[i] >= u'0' && t[i] <= u'9') ++i;
    return i == n && i > fraction && t[n - 1] != u'0';
}

// Exact decimal text without a '+', leading zeros, trailing fraction zeros or "-0".
QString normalDecimal(const QString& text) {
    if (isNormalDecimal(text)) return text;
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?)0*(\\d*)(?:\\.(\\d*))?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty() && !text.contains(u'0')))
        return text.trimmed();
    QString whole = m.captured(2), fraction = m.captured(3);
    while (fraction.endsWith(u'0')) fraction.chop(1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    QString out = whole + (fraction.isEmpty() ? QString() : u'.' + fraction);
    if (m.captured(1) == u"-" && out != u"0") out.prepend(u'-');
    return out;
}

QString decimalOf(const QVariant& v) {
    switch (v.metaType().id()) {
        case QMetaType::Double:
            return normalDecimal(QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest));
        case QMetaType::LongLong:
        case QMetaType::Int:
            return QString::number(v.toLongLong());
        default:
            return normalDecimal(v.toString());
    }
}

QDateTime dateTimeOf(const QVariant& v) {
    switch (v.metaType().id()) {
        case QMetaType::QDateTime: {
            const QDateTime d = v.toDateTime();
            return QDateTime(d.date(), d.time(), Qt::UTC);
        }
        case QMetaType::QDate:
            return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
        case QMetaType::QTime:
            return QDateTime(QDate(1899, 12, 30), v.toTime(), Qt::UTC);
        default:
            return parseTimestampText(v.toString()).value_or(QDateTime());
    }
}

// The kind of a column from the driver's type and, where SQLite's loose typing leaves it open
// (a column declared DATETIME or DECIMAL comes as text), from the values themselves.
// The column's own type says exact numeric: PostgreSQL's NUMERIC (type 1700) through QPSQL,
// SQL_NUMERIC or SQL_DECIMAL through ODBC.
bool declaredExact(const QSqlField& field, const QString& driver) {
    if (driver == u"QPSQL") return field.typeID() == 1700;
    if (driver == u"QODBC") return field.typeID() == SQL_NUMERIC || field.typeID() == SQL_DECIMAL;
    return false;
}

// The kind of column `column` from its declared type and, where the driver leaves it open, its
// values (each distinct value once).
FieldKind kindOf(const QSqlField& field, const QString& driver, const MemoryDataSet& rows, int column) {
    const bool sqlite = driver == u"QSQLITE";
    switch (field.metaType().id()) {
        case QMetaType::Bool:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return FieldKind::Integer;
        case QMetaType::Double:
        case QMetaType::Float: {
            // Drivers hand exact numerics (NUMERIC, DECIMAL) over as text; SQLite has no exact
            // type, so its numbers are given as the shortest text that reads back the same.
            // A column of NULLs alone has no value to tell: its declared type does.
            if (sqlite || declaredExact(field, driver)) return FieldKind::Decimal;
            bool text = false;
            rows.forEachValue(column, [&text](const QVariant& v) {
                text = !v.isNull() && v.metaType().id() == QMetaType::QString;
                return !text;
            });
            return text ? FieldKind::Decimal : FieldKind::Floating;
        }
        case QMetaType::QDate:
        case QMetaType::QTime:
        case QMetaType::QDateTime:
            return FieldKind::DateTime;
        case QMetaType::QString:
            break;
        default:
            return FieldKind::Other;
    }
    if (!sqlite) return FieldKind::Text;
    bool any = false, allIntegers = true, allNumbers = true, allTimestamps = true;
    rows.forEachValue(column, [&](const QVariant& v) {
        if (v.isNull()) return true;
        any = true;
        const int id = v.metaType().id();
        allIntegers = allIntegers && (id == QMetaType::LongLong || id == QMetaType::Int);
        allNumbers = allNumbers && isNumber(v);
        allTimestamps =
            allTimestamps && id == QMetaType::QString && parseTimestampText(v.toString()).has_value();
        return allIntegers || allNumbers || allTimestamps;  // else the rest cannot change it
    });
    if (!any || (!allIntegers && !allNumbers && !allTimestamps)) return FieldKind::Text;
    if (allIntegers) return FieldKind::Integer;
    if (allNumbers) return FieldKind::Decimal;
    if (allTimestamps) return FieldKind::DateTime;
    return FieldKind::Text;
}

// True when the driver's value is already what its column's kind keeps, as most values are.
bool keptAsIs(const QVariant& v, FieldKind kind) {
    if (v.isNull()) return false;
    const int id = v.metaType().id();
    switch (kind) {
        case FieldKind::Integer:
            return id == QMetaType::LongLong;
        case FieldKind::Text:
            return id == QMetaType::QString;
        case FieldKind::Floating:
            return id == QMetaType::Double;
        case FieldKind::Decimal:
            return id == QMetaType::QString && isNormalDecimal(v.toString());
        case FieldKind::DateTime:
        case FieldKind::Other:
            break;
    }
    return false;
}

QVariant valueOf(const QVariant& v, FieldKind kind) {
    if (v.isNull() || !v.isValid()) return {};
    switch (kind) {
        case FieldKind::Integer:
            return QVariant(v.toLongLong());
        case FieldKind::Decimal:
            return QVariant(decimalOf(v));
        case FieldKind::Floating:
            return QVariant(v.toDouble());
        case FieldKind::DateTime: {
            const QDateTime d = dateTimeOf(v);
            return d.isValid() ? QVariant(d) : QVariant();
        }
        case FieldKind::Text:
            return QVariant(v.toString());
        case FieldKind::Other:
            break;
    }
    return v;
}

// The value Qt SQL is given for one parameter on `driver`: by its type, and so that each driver
// sends what the value is. Empty on refusal, with `why` saying what is wrong.
std::optional<QVariant> boundValue(const QVariant& v, const QString& driver, QString* why) {
    if (!v.isValid() || v.isNull()) return QVariant();  // NULL
    switch (v.metaType().id()) {
        case QMetaType::QString: {
            // Qt binds a null QString as NULL on every driver; the empty text is text all the same.
            const QString text = v.toString();
            return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
        }
        case QMetaType::Bool:  // each driver has its own Boolean
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
            return v;
        case QMetaType::Short:
        case QMetaType::UShort:
            return QVariant(v.toInt());
        case QMetaType::UInt:
        case QMetaType::Long:
            return QVariant(v.toLongLong());
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            bool fits = false;
            const qulonglong n = v.toULongLong(&fits);
            if (!fits || n > qulonglong(std::numeric_limits<qlonglong>::max())) {
                *why = QStringLiteral("整数 %1 超出范围").arg(n);
                return std::nullopt;
            }
            return QVariant(qlonglong(n));
        }
        case QMetaType::Float:
            return QVariant(v.toDouble());
        case QMetaType::QDate: {
            const QDate d = v.toDate();
            return d.isValid() ? QVariant(d) : QVariant();
        }
        case QMetaType::QDateTime: {
            const QDateTime d = v.toDateTime();
            if (!d.isValid()) return QVariant();
            // The wall-clock value as the columns keep it. ODBC sends the date and time fields as they
            // are; QPSQL would shift to UTC and SQLite would write "T" and milliseconds, so both get the
            // text the server reads as this time wherever the statement wants a timestamp.
            if (driver == u"QODBC") return QVariant(QDateTime(d.date(), d.time(), Qt::UTC));
            const QString format = d.time().msec() ? QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")
                                                   : QStringLiteral("yyyy-MM-dd hh:mm:ss");
            return QVariant(QLocale::c().toString(QDateTime(d.date(), d.time(), Qt::UTC), format));
        }
        default:
            break;
    }
    *why = QStringLiteral("类型 %1 不能绑定").arg(QString::fromLatin1(v.typeName()));
    return std::nullopt;
}

// A statement the server keeps working on or waiting for (a lock another session holds, say) is
// cancelled by the server after `milliseconds`, so the call ends with a clear message instead of
// holding the host. 0 lifts the limit a query before may have left. SQLite's limit is its
// SqliteGuard; ODBC drivers keep theirs on the statement handle.
bool limitSession(QSqlDatabase& db, qint64 milliseconds, QString* failure) {
    if (db.driverName() != u"QPSQL") return true;
    QSqlQuery set(db);
    if (set.exec(QStringLiteral("SET statement_timeout = %1").arg(qMax<qint64>(milliseconds, 0))))
        return true;
    *failure = set.lastError().text().trimmed();
    return false;
}

// The ODBC statement handle of a prepared query, or null.
SQLHANDLE statementHandle(QSqlDatabase& db, const QSqlQuery& prepared) {
    if (db.driverName() != u"QODBC") return nullptr;
    const QVariant handle = prepared.result()->handle();
    // Qt hands the statement handle over as a void* (a SQLHANDLE in some versions).
    const bool isHandle =
        qstrcmp(handle.typeName(), "void*") == 0 || qstrcmp(handle.typeName(), "SQLHANDLE") == 0;
    return handle.isValid() && isHandle ? *static_cast<const SQLHANDLE*>(handle.constData()) : nullptr;
}

// ODBC drivers keep the limit on the statement handle (psqlODBC and FreeTDS both honour it); their
// SQLPrepare only describes the statement, the server's wait comes with SQLExecute.
void limitStatement(QSqlDatabase& db, const QSqlQuery& prepared, int seconds) {
    if (seconds <= 0) return;
    if (SQLHANDLE statement = statementHandle(db, prepared))
        libodbc().SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT,
                                 reinterpret_cast<SQLPOINTER>(SQLULEN(seconds)), 0);
}

// psqlODBC keeps what the server's rejection of a statement's Parse left (336 bytes) when the handle
// is freed (SQLFreeHandle), though it drops it on SQLFreeStmt(SQL_CLOSE): close a failed statement
// first, as harmless on every ODBC driver.
void closeFailedStatement(QSqlDatabase& db, const QSqlQuery& prepared) {
    if (SQLHANDLE statement = statementHandle(db, prepared)) libodbc().SQLFreeStmt(statement, SQL_CLOSE);
}

// The columns of PostgreSQL's money type, whose values come as text in the C locale's form
// ("-$1,234.56", the session's lc_monetary): QPSQL gives their type's OID, ODBC its name.
QList<bool> moneyColumns(QSqlDatabase& db, const QSqlQuery& query, const QSqlRecord& record) {
    constexpr int kMoneyOid = 790;
    QList<bool> money(record.count(), false);
    if (db.driverName() == u"QPSQL") {
        for (int i = 0; i < record.count(); ++i) money[i] = record.field(i).typeID() == kMoneyOid;
    } else if (SQLHANDLE statement = statementHandle(db, query)) {
        for (int i = 0; i < record.count(); ++i) {
            SQLCHAR name[64] = {};
            SQLSMALLINT length = 0;
            if (SQL_SUCCEEDED(libodbc().SQLColAttribute(statement, SQLUSMALLINT(i + 1), SQL_DESC_TYPE_NAME,
                                                        name, sizeof name, &length, nullptr)))
                money[i] = qstricmp(reinterpret_cast<const char*>(name), "money") == 0;
        }
    }
    return money;
}

// "-$1,234.56" as the decimal text "-1234.56".
QVariant moneyValue(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return {};
    QString text = v.toString();
    text.remove(u'$');
    text.remove(u',');
    return QVariant(normalDecimal(text));
}

// PostgreSQL's type numbers for the columns read through libpq.
enum PgType : Oid {
    kPgBool = 16,
    kPgBytea = 17,
    kPgInt8 = 20,
    kPgInt2 = 21,
    kPgRegproc = 24,
    kPgInt4 = 23,
    kPgOid = 26,
    kPgXid = 28,
    kPgCid = 29,
    kPgFloat4 = 700,
    kPgFloat8 = 701,
    kPgMoney = 790,
    kPgDate = 1082,
    kPgTime = 1083,
    kPgTimestamp = 1114,
    kPgTimestampTz = 1184,
    kPgTimeTz = 1266,
    kPgNumeric = 1700,
};

// The kind of a PostgreSQL column by its type, as the same column reads through Qt's driver.
FieldKind pgKind(Oid type) {
    switch (type) {
        case kPgBool:
        case kPgInt2:
        case kPgInt4:
        case kPgInt8:
        case kPgOid:
        case kPgRegproc:
        case kPgXid:
        case kPgCid:
            return FieldKind::Integer;
        case kPgNumeric:
        case kPgMoney:
            return FieldKind::Decimal;
        case kPgFloat4:
        case kPgFloat8:
            return FieldKind::Floating;
        case kPgDate:
        case kPgTime:
        case kPgTimeTz:
        case kPgTimestamp:
        case kPgTimestampTz:
            return FieldKind::DateTime;
        case kPgBytea:
            return FieldKind::Other;
        default:
            return FieldKind::Text;
    }
}

// "2024-03-05 08:30:00.5+08" as the wall-clock time the server wrote (its zone left off, as the
// columns of the host's tables have none).
QVariant pgTimestamp(const QByteArray& text, Oid type) {
    QByteArray wall = text;
    if (type == kPgTime || type == kPgTimeTz) wall.prepend("1899-12-30 ");
    // A zone follows the seconds: "+08", "-03:30", "Z".
    for (qsizetype i = 11; i < wall.size(); ++i)
        if (wall[i] == '+' || wall[i] == '-' || wall[i] == 'Z') {
            wall.truncate(i);
            break;
        }
    const std::optional<QDateTime> parsed = parseTimestampText(QString::fromLatin1(wall));
    return parsed ? QVariant(*parsed) : QVariant();
}

QVariant pgValue(const LibPq& pq, const PGresult* result, int row, int column, Oid type) {
    if (pq.PQgetisnull(result, row, column)) return {};
    const char* value = pq.PQgetvalue(result, row, column);
    const int length = pq.PQgetlength(result, row, column);
    const QByteArray text = QByteArray::fromRawData(value, length);
    switch (type) {
        case kPgBool:
            return QVariant(qlonglong(value[0] == 't' ? 1 : 0));
        case kPgInt2:
        case kPgInt4:
        case kPgInt8:
        case kPgOid:
        case kPgRegproc:
        case kPgXid:
        case kPgCid:
            return QVariant(text.toLongLong());
        case kPgNumeric:
            return QVariant(normalDecimal(QString::fromLatin1(text)));
        case kPgMoney:
            return moneyValue(QVariant(QString::fromUtf8(text)));
        case kPgFloat4:
        case kPgFloat8: {
            bool ok = false;
            const double number = text.toDouble(&ok);
            if (ok) return QVariant(number);
            if (qstricmp(value, "NaN") == 0) return QVariant(qQNaN());
            if (qstricmp(value, "Infinity") == 0) return QVariant(qInf());
            if (qstricmp(value, "-Infinity") == 0) return QVariant(-qInf());
            return {};
        }
        case kPgDate:
        case kPgTime:
        case kPgTimeTz:
        case kPgTimestamp:
        case kPgTimestampTz:
            return pgTimestamp(text, type);
        case kPgBytea: {
            size_t size = 0;
            unsigned char* bytes = pq.PQunescapeBytea(reinterpret_cast<const unsigned char*>(value), &size);
            if (!bytes) return {};
            const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
            pq.PQfreemem(bytes);
            return QVariant(data);
        }
        default:
            return QVariant(QString::fromUtf8(text));
    }
}

// A bound value as the text PostgreSQL reads for a parameter of a type it works out from the
// statement (Qt's values are already what each driver sends: numbers, text, dates as text).
QByteArray pgParameter(const QVariant& v) {
    switch (v.metaType().id()) {
        case QMetaType::Bool:
            return v.toBool() ? "true" : "false";
        case QMetaType::Double:
            return QByteArray::number(v.toDouble(), 'g', 17);
        case QMetaType::QDate:
            return v.toDate().toString(Qt::ISODate).toLatin1();
        default:
            return v.toString().toUtf8();
    }
}

// QPSQL's own connection, on which statements go out through the extended query protocol: the
// server parses the text as one statement and refuses a second ("cannot insert multiple commands
// into a prepared statement"), whatever quotes or comments a reader of ours would have seen.
// Qt's own prepare sends "PREPARE ... AS <text>" as a simple query, which runs every statement.
PGconn* pgConnection(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    // Qt names the type by libpq's struct: "pg_conn*" (PGconn* elsewhere).
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

// Runs `sql` with `values` for its $1, $2, ... and reads its rows one at a time into `rows`.
// False with the server's message (and its SQLSTATE) on failure.
bool readPostgres(const QSqlDatabase& db, const QString& sql, const QList<QVariant>& values,
                  MemoryDataSet* rows, bool* hasColumns, QString* failure, QString* state) {
    PGconn* connection = pgConnection(db);
    if (!connection) {
        *failure = QStringLiteral("PostgreSQL 驱动没有给出它的连接");
        return false;
    }
    const LibPq& pq = libpq();
    std::vector<QByteArray> texts;
    std::vector<const char*> parameters;
    texts.reserve(size_t(values.size()));
    for (const QVariant& value : values) {
        if (value.isNull() || !value.isValid()) {
            parameters.push_back(nullptr);
            continue;
        }
        texts.push_back(pgParameter(value));
        parameters.push_back(texts.back().constData());
    }
    // The server numbers its parameters: each "?" outside quoted texts and comments becomes $1,
    // $2, ..., so a "?" in a comment or a dollar-quoted text stays what it is.
    QString numbered = sql;
    const QList<qsizetype> marks = scanSql(sql, SqlDialect::PostgreSQL).marks;
    for (qsizetype m = marks.size() - 1; m >= 0; --m) numbered.replace(marks[m], 1, QStringLiteral("$%1").arg(m + 1));
    const QByteArray text = numbered.toUtf8();
    if (!pq.PQsendQueryParams(connection, text.constData(), int(parameters.size()), nullptr,
                              parameters.data(), nullptr, nullptr, 0)) {
        *failure = QString::fromUtf8(pq.PQerrorMessage(connection)).trimmed();
        return false;
    }
    pq.PQsetSingleRowMode(connection);
    bool ok = true;
    std::vector<Oid> types;
    QVariantList row;
    // Every result is taken, an error's too, so that the connection is ready for the next statement.
    while (PGresult* result = pq.PQgetResult(connection)) {
        const ExecStatusType status = pq.PQresultStatus(result);
        if (ok && (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK)) {
            const int columns = pq.PQnfields(result);
            if (!*hasColumns) {
                QList<MemoryDataSet::Column> names;
                for (int i = 0; i < columns; ++i) {
                    types.push_back(pq.PQftype(result, i));
                    names.append({QString::fromUtf8(pq.PQfname(result, i)), pgKind(types.back())});
                }
                rows->setColumns(std::move(names));
                *hasColumns = columns > 0;
            }
            for (int r = 0; r < pq.PQntuples(result); ++r) {
                row.clear();
                for (int i = 0; i < columns; ++i) row.append(pgValue(pq, result, r, i, types[size_t(i)]));
                rows->appendRow(row);
            }
        } else if (ok && status != PGRES_COMMAND_OK) {
            ok = false;
            *failure = QString::fromUtf8(pq.PQresultErrorMessage(result)).trimmed();
            if (const char* code = pq.PQresultErrorField(result, PG_DIAG_SQLSTATE))
                *state = QString::fromLatin1(code);
        }
        pq.PQclear(result);
    }
    return ok;
}

// For the length of one statement on SQLite: a time limit (SQLite has none of its own; a
// runaway recursive query would hold the call for ever), checked every thousand steps of its
// engine, and an authorizer that lets the statement read and nothing else.
class SqliteGuard {
public:
    SqliteGuard(const QSqlDatabase& db, qint64 milliseconds) : limit_(milliseconds) {
        const QVariant handle = db.driver()->handle();
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return;
        handle_ = *static_cast<sqlite3* const*>(handle.constData());
        if (!handle_) return;
        clock_.start();
        libsqlite().sqlite3_progress_handler(handle_, 1000, &SqliteGuard::progress, this);
        libsqlite().sqlite3_set_authorizer(handle_, &SqliteGuard::authorize, nullptr);
    }
    ~SqliteGuard() {
        if (!handle_) return;
        libsqlite().sqlite3_progress_handler(handle_, 0, nullptr, nullptr);
        libsqlite().sqlite3_set_authorizer(handle_, nullptr, nullptr);
    }
    SqliteGuard(const SqliteGuard&) = delete;
    SqliteGuard& operator=(const SqliteGuard&) = delete;
    bool timedOut() const { return timedOut_; }

private:
    static int progress(void* self) {
        auto* guard = static_cast<SqliteGuard*>(self);
        if (guard->limit_ <= 0 || guard->clock_.elapsed() < guard->limit_) return 0;
        guard->timedOut_ = true;
        return 1;  // SQLite stops the statement with SQLITE_INTERRUPT
    }
    static int authorize(void*, int action, const char*, const char*, const char*, const char*) {
        switch (action) {
            case SQLITE_SELECT:
            case SQLITE_READ:
            case SQLITE_FUNCTION:
            case SQLITE_RECURSIVE:
                return SQLITE_OK;
            default:
                return SQLITE_DENY;
        }
    }

    sqlite3* handle_ = nullptr;
    qint64 limit_;
    QElapsedTimer clock_;
    bool timedOut_ = false;
};

// Whether the driver's failure is a statement stopped at its time limit: PostgreSQL's
// query_canceled (57014, statement_timeout), ODBC's HYT00.
bool isTimeout(const QString& state, const QString& message) {
    return state == u"57014" || state == u"HYT00" || message.contains(QStringLiteral("statement timeout")) ||
           message.contains(QStringLiteral("HYT00"));
}

}  // namespace

void ADOQuery::close() {
    active_ = false;
    rows_.clear();
}

void ADOQuery::open() {
    close();
    if (!connection_) throw Error(QStringLiteral("查询没有连接到数据库"));
    if (!connection_->connected()) connection_->open();
    const TracePhase phase("query");

    MemoryDataSet rows;
    bool hasColumns = false;
    bool timedOut = false;
    QString failure;
    {
        QSqlDatabase db = connection_->database();
        const QString driver = db.driverName();
        const bool sqlite = driver == u"QSQLITE";
        QList<QVariant> values;
        for (int i = 0; i < parameters_.size() && failure.isEmpty(); ++i) {
            QString why;
            if (const std::optional<QVariant> value = boundValue(parameters_[i], driver, &why))
                values.append(*value);
            else
                failure = QStringLiteral("参数 %1: %2").arg(i + 1).arg(why);
        }
        if (!failure.isEmpty()) throw Error(QStringLiteral("查询的%1").arg(failure));
        if (driver == u"QPSQL" && sql_.contains(QChar(0)))
            throw Error(QStringLiteral("查询语句里有空字符(U+0000),PostgreSQL 收不到它后面的部分"));
        // psqlODBC reads a text with a ";" as several statements and sends them as one simple
        // query, which the server runs one after another; with no ";" it is one statement, parsed
        // by the server alone.
        if (driver == u"QODBC" && connection_->serverName() == u"PostgreSQL" && sql_.contains(u';'))
            throw Error(
                QStringLiteral("经 ODBC 连接 PostgreSQL 时,语句里不能有“;”(驱动会在“;”处把它拆成几条语句发给服务器);"
                               "要在文本里写分号请用 chr(59)"));

        // The limit holds from the query's first statement to its last row.
        const qint64 limit = qint64(qMax(commandTimeout_, 0)) * 1000;
        QString state;
        if (driver == u"QPSQL") {
            bool ok = limitSession(db, limit, &failure) && readPostgres(db, sql_, values, &rows, &hasColumns,
                                                                        &failure, &state);
            if (!ok && isTimeout(state, failure)) timedOut = true;
        } else {
            std::optional<SqliteGuard> guard;
            if (sqlite) guard.emplace(db, limit);
            QSqlQuery query(db);
            query.setForwardOnly(true);
            // Exact numerics as text; Qt 6 would hand them over as double.
            query.setNumericalPrecisionPolicy(QSql::HighPrecision);
            bool ok = query.prepare(sql_);
            if (ok) {
                limitStatement(db, query, commandTimeout_);
                for (const QVariant& value : values) query.addBindValue(value);
                ok = query.exec();
            }
            if (ok) {
                const QSqlRecord record = query.record();
                const QList<bool> money =
                    sqlite ? QList<bool>(record.count(), false) : moneyColumns(db, query, record);
                const bool anyMoney = money.contains(true);
                QList<MemoryDataSet::Column> columns;
                for (int i = 0; i < record.count(); ++i) columns.append({record.fieldName(i), FieldKind::Text});
                rows.setColumns(std::move(columns));
                QVariantList row;
                while (query.next()) {
                    row.clear();
                    for (int i = 0; i < record.count(); ++i)
                        row.append(anyMoney && money[i] ? moneyValue(query.value(i)) : query.value(i));
                    rows.appendRow(row);
                }
                ok = query.lastError().type() == QSqlError::NoError;
                for (int i = 0; ok && i < record.count(); ++i)
                    rows.setKind(i, money[i] ? FieldKind::Decimal : kindOf(record.field(i), driver, rows, i));
                hasColumns = record.count() > 0;
            }
            if (!ok) {
                failure = query.lastError().text().trimmed();
                timedOut = (guard && guard->timedOut()) || isTimeout(query.lastError().nativeErrorCode(), failure);
                closeFailedStatement(db, query);
            }
        }
        // The server's text may echo a value whole (the id); cut only after the password is out of it.
        failure = bounded(connection_->scrub(failure));
    }
    if (timedOut)
        throw Error(QStringLiteral("查询超过了 %1 秒的时限,已被停止(%2)").arg(commandTimeout_).arg(connection_->target()));
    if (!failure.isEmpty() || (!hasColumns && rows.rowCount() > 0))
        throw Error(connection_->scrub(
            QStringLiteral("数据库拒绝了查询(%1): %2").arg(connection_->target(), failure)));

    for (int i = 0; i < rows.fieldCount(); ++i) {
        const FieldKind kind = rows.fieldKind(i);
        rows.convertValues(i, [kind](const QVariant& v) { return keptAsIs(v, kind) ? v : valueOf(v, kind); });
    }
    rows.finishRows();
    rows_ = std::move(rows);
    active_ = true;
}

void ADOQuery::setRows(MemoryDataSet rows) {
    rows_ = std::move(rows);
    rows_.first();
    active_ = true;
}

int ADOQuery::requireField(const QString& name) const {
    const int index = rows_.fieldIndex(name);
    if (index < 0) throw Error(QStringLiteral("查询结果里没有字段 %1").arg(name));
    return index;
}

QString ADOQuery::displayText(const QVariant& value, FieldKind kind) {
    if (value.isNull() || !value.isValid()) return {};
    switch (kind) {
        case FieldKind::Integer:
            return QString::number(value.toLongLong());
        case FieldKind::Decimal:
            return value.toString();
        case FieldKind::Floating:
            return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        case FieldKind::DateTime:
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        default:
            return value.toString();
    }
}

QString ADOQuery::fieldAsString(const QString& name) const {
    const int index = requireField(name);
    return displayText(rows_.fieldValue(index), rows_.fieldKind(index));
}

double ADOQuery::fieldAsDateTime(const QString& name) const {
    const int index = requireField(name);
    const QVariant v = rows_.fieldValue(index);
    if (v.isNull() || !v.isValid()) return 0;
    switch (rows_.fieldKind(index)) {
        case FieldKind::DateTime:
            return toDays(v.toDateTime());
        case FieldKind::Integer:
        case FieldKind::Decimal:
        case FieldKind::Floating:
            return v.toDouble();
        default:
            break;
    }
    if (const auto parsed = parseTimestampText(v.toString())) return toDays(*parsed);
    throw Error(QStringLiteral("字段 %1 的值 %2 不是日期时间").arg(name, bounded(v.toString())));
}

}  // namespace ostrivan::data
