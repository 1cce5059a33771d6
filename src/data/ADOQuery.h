/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QVariantList>

#include "data/DataSet.h"
#include "data/MemoryDataSet.h"

namespace ostrivan::data {

class ADOConnection;

// A query as ADO has it: a statement with "?" parameters bound by position; open() fetches every row to
// the client, so rowCount() is exact from the start and the rows stay fixed until close().
// Opening on a closed connection opens the connection first.
class ADOQuery : public DataSet {
public:
    explicit ADOQuery(ADOConnection* connection = nullptr) : connection_(connection) {}

    void setConnection(ADOConnection* connection) { connection_ = connection; }
    ADOConnection* connection() const { return connection_; }

    void close();
    void setSQL(const QString& statement) { sql_ = statement; }
    QString sql() const { return sql_; }
    // The statement's one parameter, always bound as text, exactly as given ("" stays empty text).
    void setParameter(const QString& value) { parameters_ = {QVariant(value)}; }
    QString parameter() const { return parameters_.isEmpty() ? QString() : parameters_.first().toString(); }
    // One value per "?", in order, each bound by its type: integers and floating-point numbers as
    // numbers, a bool as the driver's Boolean, text as text (the empty text, null or not, is text,
    // never NULL), a QDate as a date, a QDateTime as its wall-clock date and time (no time-zone
    // shift); an invalid QVariant and an invalid date are NULL. open() refuses any other type.
    void setParameters(const QVariantList& values) { parameters_ = values; }
    QVariantList parameters() const { return parameters_; }
    // Seconds a server may work on the statement before it is cancelled, as ADO's CommandTimeout:
    // 30 unless set; 0 waits for ever. (SQLite waits for a locked file on its own terms.)
    void setCommandTimeout(int seconds) { commandTimeout_ = seconds; }
    int commandTimeout() const { return commandTimeout_; }
    // At most `rows` rows are read (0: all): the rest are not fetched, and the server is told to
    // compute no more (ODBC's SQL_ATTR_MAX_ROWS; PostgreSQL's statement cancelled once they are
    // read, which leaves its transaction good for the rollback alone; SQLite computes a row as it
    // is stepped to). Numbers of SQLite's loosely typed columns are told by these rows alone.
    void setMaxRows(int rows) { maxRows_ = rows; }
    int maxRows() const { return maxRows_; }
    // Throws ostrivan::Error carrying the server's own message; the query then stays closed. A
    // cancel of the thread's reads (QueryCancel) stops the statement on its server and throws
    // QueryCancel::message().
    void open();
    // Holds `rows` as if open() had fetched them (values kept as given), until close(): for callers
    // that have the rows already, such as tests running the dispatch list's handlers on rows of
    // their own.
    void setRows(MemoryDataSet rows);
    bool active() const { return active_; }

    // Field of the current row by name (without regard to case; the first of equal names wins).
    // Text: NULL and no current row give "". Throws when the query has no such field.
    QString fieldAsString(const QString& name) const;
    // Days since 1899-12-30, time as fraction; NULL and no current row give 0.
    double fieldAsDateTime(const QString& name) const;

    // Default display text of a value of the given kind: integers plain, decimals exact without
    // trailing zeros, date-times "yyyy-MM-dd hh:mm:ss"; NULL gives "".
    static QString displayText(const QVariant& value, FieldKind kind);

    int rowCount() const override { return rows_.rowCount(); }
    void first() override { rows_.first(); }
    void next() override { rows_.next(); }
    bool eof() const override { return rows_.eof(); }
    int fieldIndex(const QString& name) const override { return rows_.fieldIndex(name); }
    int fieldCount() const override { return rows_.fieldCount(); }
    QString fieldName(int index) const override { return rows_.fieldName(index); }
    FieldKind fieldKind(int index) const override { return rows_.fieldKind(index); }
    QVariant fieldValue(int index) const override { return rows_.fieldValue(index); }

private:
    int requireField(const QString& name) const;

    ADOConnection* connection_;
    QString sql_;
    QVariantList parameters_;
    int commandTimeout_ = 30;
    int maxRows_ = 0;
    bool active_ = false;
    MemoryDataSet rows_;
};

}  // namespace ostrivan::data
