// SPDX-License-Identifier: Apache-2.0
#include "data/PostgresStatement.h"

#include <QDateTime>
#include <QSqlDriver>

#include <optional>
#include <vector>

#include "data/DateTimeValue.h"
#include "data/DecimalText.h"
#include "data/LibPq.h"
#include "data/QueryCancel.h"
#include "data/SqlText.h"

namespace ostrivan::data {

namespace {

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
    if (type == kPgBool) return QVariant(qlonglong(value[0] == 't' ? 1 : 0));
    switch (pgKind(type)) {
        case FieldKind::Integer:
            return QVariant(text.toLongLong());
        case FieldKind::Decimal:
            return type == kPgMoney ? moneyValue(QVariant(QString::fromUtf8(text)))
                                    : QVariant(normalDecimal(QString::fromLatin1(text)));
        case FieldKind::Floating: {
            bool ok = false;
            const double number = text.toDouble(&ok);
            if (ok) return QVariant(number);
            if (qstricmp(value, "NaN") == 0) return QVariant(qQNaN());
            if (qstricmp(value, "Infinity") == 0) return QVariant(qInf());
            if (qstricmp(value, "-Infinity") == 0) return QVariant(-qInf());
            return {};
        }
        case FieldKind::DateTime:
            return pgTimestamp(text, type);
        case FieldKind::Other: {
            size_t size = 0;
            unsigned char* bytes = pq.PQunescapeBytea(reinterpret_cast<const unsigned char*>(value), &size);
            if (!bytes) return {};
            const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
            pq.PQfreemem(bytes);
            return QVariant(data);
        }
        case FieldKind::Text:
            break;
    }
    return QVariant(QString::fromUtf8(text));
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

// QPSQL's own connection (null when the driver gives none).
PGconn* pgConnection(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    // Qt names the type by libpq's struct: "pg_conn*" (PGconn* elsewhere).
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

}  // namespace

bool readPostgres(const QSqlDatabase& db, const QString& sql, const QList<QVariant>& values, int maxRows,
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
    // The cancel request goes on a connection of its own (PQcancel may be called from any thread).
    PGcancel* canceller = pq.PQgetCancel(connection);
    const auto stop = [&pq, canceller] {
        char why[256];
        if (canceller) pq.PQcancel(canceller, why, int(sizeof why));
    };
    QueryCancel* cancel = QueryCancel::current();
    std::optional<QueryCancel::Stopper> stopper;
    if (cancel) {
        stopper.emplace(cancel, stop);
        if (cancel->cancelled()) stop();
    }
    bool enough = false;  // the rows wanted are read; the server was told to stop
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
            for (int r = 0; r < pq.PQntuples(result) && !enough; ++r) {
                row.clear();
                for (int i = 0; i < columns; ++i) row.append(pgValue(pq, result, r, i, types[size_t(i)]));
                rows->appendRow(row);
                if (maxRows > 0 && rows->rowCount() >= maxRows) {
                    enough = true;
                    stop();
                }
            }
        } else if (ok && status != PGRES_COMMAND_OK) {
            const char* code = pq.PQresultErrorField(result, PG_DIAG_SQLSTATE);
            // The cancel asked for once the rows wanted were read is no failure.
            if (enough && code && qstrcmp(code, "57014") == 0) {
                pq.PQclear(result);
                continue;
            }
            ok = false;
            *failure = QString::fromUtf8(pq.PQresultErrorMessage(result)).trimmed();
            if (code) *state = QString::fromLatin1(code);
        }
        pq.PQclear(result);
    }
    stopper.reset();
    if (canceller) pq.PQfreeCancel(canceller);
    return ok;
}

}  // namespace ostrivan::data
