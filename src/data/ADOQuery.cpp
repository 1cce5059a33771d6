// SPDX-License-Identifier: Apache-2.0
#include "data/ADOQuery.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <atomic>
#include <limits>
#include <optional>

#include "app/BoundedText.h"
#include "app/CallTrace.h"
#include "app/Error.h"
#include "data/ADOConnection.h"
#include "data/DateTimeValue.h"
#include "data/DecimalText.h"
#include "data/LibOdbc.h"
#include "data/PostgresStatement.h"
#include "data/QueryCancel.h"
#include "data/ReadTransaction.h"
#include "data/SqlText.h"
#include "data/SqliteGuard.h"

namespace ostrivan::data {

namespace {

bool isNumber(const QVariant& v) {
    const int id = v.metaType().id();
    return id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::Double;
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
// SQL_ATTR_MAX_ROWS has the driver tell the server how many rows are wanted (FreeTDS by SET
// ROWCOUNT, psqlODBC by its fetch).
void limitStatement(QSqlDatabase& db, const QSqlQuery& prepared, int seconds, int maxRows) {
    SQLHANDLE statement = statementHandle(db, prepared);
    if (!statement) return;
    if (seconds > 0)
        libodbc().SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT,
                                 reinterpret_cast<SQLPOINTER>(SQLULEN(seconds)), 0);
    if (maxRows > 0)
        libodbc().SQLSetStmtAttr(statement, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(SQLULEN(maxRows)),
                                 0);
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

// Whether the driver's failure is a statement stopped at its time limit: PostgreSQL's
// query_canceled (57014, statement_timeout), ODBC's HYT00.
bool isTimeout(const QString& state, const QString& message) {
    return state == u"57014" || state == u"HYT00" || message.contains(QStringLiteral("statement timeout")) ||
           message.contains(QStringLiteral("HYT00"));
}

// The rows of one FETCH result (or any ODBC statement's), appended to `rows`; the columns are set
// from the first result. False when the driver failed while fetching.
bool appendOdbcRows(QSqlDatabase& db, QSqlQuery& query, int maxRows, MemoryDataSet* rows, QSqlRecord* record,
                    QList<bool>* money, int* fetched) {
    if (record->isEmpty()) {
        *record = query.record();
        *money = moneyColumns(db, query, *record);
        QList<MemoryDataSet::Column> columns;
        for (int i = 0; i < record->count(); ++i) columns.append({record->fieldName(i), FieldKind::Text});
        rows->setColumns(std::move(columns));
    }
    const bool anyMoney = money->contains(true);
    QVariantList row;
    *fetched = 0;
    while ((maxRows <= 0 || rows->rowCount() < maxRows) && query.next()) {
        row.clear();
        for (int i = 0; i < record->count(); ++i)
            row.append(anyMoney && (*money)[i] ? moneyValue(query.value(i)) : query.value(i));
        rows->appendRow(row);
        ++*fetched;
    }
    return query.lastError().type() == QSqlError::NoError;
}

// psqlODBC takes a statement's whole result into its own memory before it hands over the first
// row. A cursor of the server's, declared for the query with its values bound (one Parse) and read
// FETCH by FETCH inside a read-only transaction, leaves it one batch. The cursor's name is the
// layer's own; the time limit holds over the whole read, not each FETCH. False on failure, with
// `failure` the driver's message or `timedOut` set.
bool readPostgresCursor(ADOConnection& connection, QSqlDatabase& db, const QString& sql,
                        const QList<QVariant>& values, int seconds, int maxRows, QueryCancel* cancel,
                        MemoryDataSet* rows, bool* hasColumns, QString* failure, bool* timedOut) {
    constexpr int kBatch = 2000;
    static std::atomic<unsigned> serial{0};
    // A cursor lives in a transaction: the generation's own, or one for this read alone.
    std::optional<ReadTransaction> own;
    if (!connection.inReadTransaction()) own.emplace(connection);
    QElapsedTimer clock;
    clock.start();
    // The seconds left for the next statement, at least 1 (the handle counts whole seconds); false
    // when none are.
    auto limitLeft = [&](const QSqlQuery& query) {
        if (seconds <= 0) return true;
        const qint64 left = qint64(seconds) * 1000 - clock.elapsed();
        if (left <= 0) return false;
        limitStatement(db, query, int((left + 999) / 1000), 0);
        return true;
    };
    auto failed = [&](QSqlQuery& query) {
        *failure = query.lastError().text().trimmed();
        *timedOut = isTimeout(query.lastError().nativeErrorCode(), *failure);
        closeFailedStatement(db, query);
        return false;
    };
    const QString name = QStringLiteral("ostrivan_rows_%1").arg(++serial);
    QSqlQuery declare(db);
    declare.setForwardOnly(true);
    if (!declare.prepare(QStringLiteral("DECLARE ") + name + QStringLiteral(" NO SCROLL CURSOR FOR ") + sql))
        return failed(declare);
    {
        std::optional<QueryCancel::Stopper> stopper;
        if (SQLHANDLE statement = cancel ? statementHandle(db, declare) : nullptr)
            stopper.emplace(cancel, [statement] { libodbc().SQLCancel(statement); });
        limitLeft(declare);
        for (const QVariant& value : values) declare.addBindValue(value);
        if ((cancel && cancel->cancelled()) || !declare.exec()) return failed(declare);
    }
    QSqlQuery fetch(db);
    fetch.setForwardOnly(true);
    // Exact numerics as text; Qt 6 would hand them over as double.
    fetch.setNumericalPrecisionPolicy(QSql::HighPrecision);
    QSqlRecord record;
    QList<bool> money;
    bool ok = true;
    int prepared = 0;
    std::optional<QueryCancel::Stopper> stopper;
    while (ok) {
        const int want = maxRows > 0 ? qMin(kBatch, maxRows - rows->rowCount()) : kBatch;
        if (want <= 0) break;
        if (want != prepared) {
            stopper.reset();
            prepared = want;
            if (!fetch.prepare(QStringLiteral("FETCH FORWARD %1 FROM ").arg(want) + name)) {
                ok = failed(fetch);
                break;
            }
            if (SQLHANDLE statement = cancel ? statementHandle(db, fetch) : nullptr)
                stopper.emplace(cancel, [statement] { libodbc().SQLCancel(statement); });
        }
        if (!limitLeft(fetch)) {
            *timedOut = true;
            ok = false;
            break;
        }
        if ((cancel && cancel->cancelled()) || !fetch.exec()) {
            ok = failed(fetch);
            break;
        }
        int fetched = 0;
        if (!appendOdbcRows(db, fetch, maxRows, rows, &record, &money, &fetched)) {
            ok = failed(fetch);
            break;
        }
        if (fetched < want) break;
    }
    stopper.reset();
    fetch.finish();
    // The cursor goes now, also after a failure (a statement-level rollback leaves it unusable but
    // open); the transaction's rollback would take it otherwise.
    QSqlQuery(db).exec(QStringLiteral("CLOSE ") + name);
    for (int i = 0; ok && i < record.count(); ++i)
        rows->setKind(i, money[i] ? FieldKind::Decimal : kindOf(record.field(i), db.driverName(), *rows, i));
    *hasColumns = record.count() > 0;
    return ok;
}

}  // namespace

void ADOQuery::close() {
    active_ = false;
    rows_.clear();
}

void ADOQuery::open() {
    close();
    if (!connection_) throw Error(QStringLiteral("查询没有连接到数据库"));
    QueryCancel::throwIfCancelled();
    if (!connection_->connected()) connection_->open();
    QueryCancel* const cancel = QueryCancel::current();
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
            bool ok = limitSession(db, limit, &failure) &&
                      readPostgres(db, sql_, values, maxRows_, &rows, &hasColumns, &failure, &state);
            if (!ok && isTimeout(state, failure)) timedOut = true;
        } else if (driver == u"QODBC" && connection_->serverName() == u"PostgreSQL" && declarableQuery(sql_)) {
            readPostgresCursor(*connection_, db, sql_, values, commandTimeout_, maxRows_, cancel, &rows, &hasColumns,
                               &failure, &timedOut);
        } else {
            std::optional<SqliteGuard> guard;
            if (sqlite) guard.emplace(db, limit);
            QSqlQuery query(db);
            query.setForwardOnly(true);
            // Exact numerics as text; Qt 6 would hand them over as double.
            query.setNumericalPrecisionPolicy(QSql::HighPrecision);
            bool ok = query.prepare(sql_);
            // ODBC drivers stop a statement another thread asks to (SQLCancel); SQLite's guard
            // stops it itself.
            std::optional<QueryCancel::Stopper> stopper;
            if (ok && cancel && !sqlite)
                if (SQLHANDLE statement = statementHandle(db, query))
                    stopper.emplace(cancel, [statement] { libodbc().SQLCancel(statement); });
            if (ok) {
                limitStatement(db, query, commandTimeout_, maxRows_);
                for (const QVariant& value : values) query.addBindValue(value);
                ok = (!cancel || !cancel->cancelled()) && query.exec();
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
                while ((maxRows_ <= 0 || rows.rowCount() < maxRows_) && query.next()) {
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
            stopper.reset();
            if (!ok) {
                failure = query.lastError().text().trimmed();
                timedOut = (guard && guard->timedOut()) || isTimeout(query.lastError().nativeErrorCode(), failure);
                closeFailedStatement(db, query);
            }
        }
        // The server's text may echo a value whole (the id); cut only after the password is out of it.
        failure = bounded(connection_->scrub(failure));
    }
    if (cancel && cancel->cancelled()) throw Error(QueryCancel::message());
    if (timedOut)
        throw Error(QStringLiteral("查询超过了 %1 秒的时限,已被停止(%2)").arg(commandTimeout_).arg(connection_->target()));
    if (!failure.isEmpty() || (!hasColumns && rows.rowCount() > 0))
        throw Error(connection_->scrub(
            QStringLiteral("数据库拒绝了查询(%1): %2").arg(connection_->target(), failure)));

    for (int i = 0; i < rows.fieldCount(); ++i) {
        const FieldKind kind = rows.fieldKind(i);
        // A text column keeps its texts as they are (keptAsIs).
        rows.convertValues(
            i, [kind](const QVariant& v) { return keptAsIs(v, kind) ? v : valueOf(v, kind); },
            kind == FieldKind::Text);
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
