// SPDX-License-Identifier: Apache-2.0
#include "designer/DatabaseSchema.h"

#include <QDate>
#include <QSqlDatabase>

#include <algorithm>

#include "app/BoundedText.h"
#include "app/Error.h"
#include "data/ADOQuery.h"
#include "data/ReadTransaction.h"
#include "data/SqlText.h"
#include "data/Statements.h"
#include "templatefile/TemplateFile.h"

namespace ostrivan::designer {

namespace {

// A field's size follows the widest of the values read; beyond these many rows the rest are alike,
// and are neither fetched nor computed.
constexpr int kRowsMeasured = 2000;

}  // namespace

// Just notes the file; the log-in waits for the first call that needs it. A Qt SQL connection
// belongs to the thread that opens it, so one object is to be used on one thread.
DatabaseSchema::DatabaseSchema(const QString& dataLinkFile) : dataLinkFile_(dataLinkFile) {
    connection_.setDataLinkFile(dataLinkFile);
}

// The way to the connection for the other methods: it opens on first use and again if it is found
// closed, and an unset file gives a message of its own before any log-in.
data::ADOConnection& DatabaseSchema::connected() {
    if (dataLinkFile_.isEmpty()) throw Error(QStringLiteral("还没有选数据链接文件(报表 › 数据链接文件…)"));
    if (!connection_.connected()) connection_.open();
    return connection_;
}

QString DatabaseSchema::target() {
    return connected().target();
}

QStringList DatabaseSchema::tables() {
    const QSqlDatabase db = connected().database();
    QStringList names = db.tables(QSql::Tables) + db.tables(QSql::Views);
    names.removeDuplicates();
    // Sorted without regard to case, so tables and views come as one mixed list.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

std::vector<DataColumn> DatabaseSchema::tableColumns(const QString& table) {
    data::ADOConnection& connection = connected();
    // Comes before the name is used in a statement: SQL has no parameter for a table's name, so it
    // has to go in as text.
    if (!templatefile::isPlainIdentifier(table))
        throw Error(
            QStringLiteral("“%1”不是合法的表名或视图名(只能用字母、数字、下划线和“.”)").arg(bounded(table)));
    // Asked first so that a missing table is reported by its name and the database's, not in the
    // driver's words.
    if (!data::databaseHas(connection.database(), table))
        throw Error(
            QStringLiteral("表或视图“%1”在数据库里不存在(%2)").arg(bounded(table), connection.target()));
    return read(data::selectStatement(table, {}, {}, connection.database()), {});
}

int DatabaseSchema::marks(const QString& sql) {
    data::ADOConnection& connection = connected();
    // The dialect decides how the text is scanned, so counting needs a connection although the
    // query is not run.
    return int(
        data::scanSql(sql, data::dialectOf(connection.database().driverName(), connection.serverName()))
            .marks.size());
}

std::vector<DataColumn> DatabaseSchema::queryColumns(const QString& sql, const QVariantList& values) {
    templatefile::TemplateTable table;
    table.name = QStringLiteral("命令");
    table.sql = sql;
    // One entry for each value, so the reading knows as many parameters as read() will bind: three
    // values give three zeros.
    table.sqlParameters.assign(size_t(values.size()), 0);
    data::ADOConnection& connection = connected();
    // By the rules of the server reached, as the template route reads it again at print.
    const templatefile::CommandReading reading = templatefile::readCommand(
        table, data::dialectOf(connection.database().driverName(), connection.serverName()));
    // A command that breaks the rules stops here, before anything of it is sent to the server.
    if (!reading.problem.isEmpty())
        throw Error(QStringLiteral("查询在 %1 上%2").arg(connection.serverName(), reading.problem));
    // What runs is the text the reading gave, not `sql` as it came in.
    return read(data::commandStatement(reading.text, connection.database()), values);
}

std::vector<DataColumn> DatabaseSchema::templateTableColumns(const QJsonObject& table,
                                                             const QJsonArray& parameters) {
    const QString name = table.value("name").toString();
    if (!templatefile::isCommandTableName(name)) {
        // The template route reads an ordinary table at its own name.
        return tableColumns(name);
    }
    // One value for each entry of the table's "parameters", in that order, so a parameter listed
    // twice is bound twice.
    QVariantList values;
    for (const QJsonValue& used : table.value("parameters").toArray()) {
        QString kind;
        // The search runs to the end: of two parameters with one name the last gives the kind, and
        // a name not found leaves it empty, which is treated as text below.
        for (const QJsonValue& p : parameters)
            if (p.toObject().value("name").toString() == used.toString())
                kind = p.toObject().value("kind").toString();
        if (kind == u"number")
            values << QVariant(qlonglong(0));
        else if (kind == u"date")
            values << QVariant(QDate(1900, 1, 1));
        else
            values << QVariant(QStringLiteral(""));
    }
    return queryColumns(table.value("sql").toString(), values);
}

std::vector<DataColumn> DatabaseSchema::read(const QString& statement, const QVariantList& values) {
    data::ADOConnection& connection = connected();
    // Declared before the query, so it is destroyed after it: the query is gone by the time the
    // transaction ends.
    data::ReadTransaction reads(connection);
    data::ADOQuery query(&connection);
    query.setSQL(statement);
    query.setParameters(values);
    query.setMaxRows(kRowsMeasured);
    query.open();
    // Filled from the query's fields before any row is looked at, so an empty result still gives
    // its columns.
    std::vector<DataColumn> columns(size_t(query.fieldCount()));
    for (int i = 0; i < query.fieldCount(); ++i) {
        DataColumn& c = columns[size_t(i)];
        c.name = query.fieldName(i);
        c.kind = query.fieldKind(i);
        // The dot needs a test of its own because isPlainIdentifier() lets it pass for names such
        // as "dbo.Orders". The column stays in the list, with the reason it cannot be used.
        if (!templatefile::isPlainIdentifier(c.name) || c.name.contains(u'.'))
            c.unusable =
                QStringLiteral("列名“%1”不能作字段名(只能用字母、数字和下划线):请在查询里给它一个别名(AS …)")
                    .arg(bounded(c.name));
    }
    int n = 0;
    // The count also serves the test after the loop, which needs to know whether there was any
    // row.
    for (query.first(); !query.eof() && n < kRowsMeasured; query.next(), ++n)
        for (int i = 0; i < query.fieldCount(); ++i) {
            // Longest is meant in characters, not in drawn width: "wxyz" replaces "abc", and a
            // later text of equal length does not. ColumnWidths::fieldWidth() measures the one
            // kept.
            const QString shown = data::ADOQuery::displayText(query.fieldValue(i), columns[size_t(i)].kind);
            if (shown.size() > columns[size_t(i)].widest.size()) columns[size_t(i)].widest = shown;
        }
    // With at least one row read, Other is taken at its word as binary data; without one it stays
    // open.
    if (n == 0)
        for (DataColumn& c : columns)
            if (c.kind == data::FieldKind::Other) c.kindKnown = false;
    return columns;
}

}  // namespace ostrivan::designer
