// SPDX-License-Identifier: Apache-2.0
#include "runtime/ReportData.h"

#include <QSqlDatabase>
#include <QSqlRecord>

#include "app/BoundedText.h"
#include "app/Error.h"
#include "data/ADOConnection.h"
#include "data/ADOQuery.h"
#include "data/LoginRights.h"
#include "data/ReadTransaction.h"
#include "data/SqlText.h"
#include "data/Statements.h"
#include "engine/Report.h"

namespace ostrivan::runtime {

namespace {

// Gives the template's tables their data: finds or opens the connection a table's link property
// names, builds a select or takes the template's own command, runs it and binds the result to the
// engine's report. read() does this for all tables and replaces the previous results after the
// last one has opened; check() does it for one table and collects problems where read() would
// throw. Both go through connectionFor() and statementFor(), so they share connections and the
// rules for statements. The queries of the last read stay here because the engine's report points
// at them.
const QString kDataLinkProperty = QStringLiteral("Microsoft Data Link File");

}  // namespace

// The locations are copied, so setLocation() changes where this report reads while the definition
// keeps the template's own.
ReportData::ReportData(templatefile::TemplateDefinition& definition) : definition_(definition) {
    tables_.resize(definition_.tables.size());
    for (size_t i = 0; i < tables_.size(); ++i) tables_[i].location = definition_.tables[i].location;
}

// A destructor's body runs before the members are destroyed, which gives the order needed here;
// definition_ has to be alive still.
ReportData::~ReportData() {
    // The engine's report points at the queries; unbind before they go.
    for (const templatefile::TemplateTable& table : definition_.tables)
        definition_.report->setDataSet(table.name, nullptr);
}

// Tables with the same link share a connection, so clearing the map takes it from the others too;
// connectionFor() opens it again when next asked.
void ReportData::deleteProperties(int table) {
    tables_[size_t(table)].properties.clear();
    connections_.clear();
}

// A name already there keeps its first spelling and gets the new value: "user id" after "User ID"
// changes the entry "User ID". Connections can stay open, since they are found by path and a
// changed link leads to another entry.
void ReportData::addProperty(int table, const QString& name, const Variant& value) {
    std::vector<Property>& properties = tables_[size_t(table)].properties;
    for (Property& p : properties)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
            p.value = value;
            return;
        }
    properties.push_back({name, value});
}

// The reference returned holds until deleteProperties() clears the map: the connection is owned
// through a pointer, so adding further entries does not move it.
data::ADOConnection& ReportData::connectionFor(int index) {
    const templatefile::TemplateTable& t = definition_.tables[size_t(index)];
    const Property* link = nullptr;
    for (const Property& p : tables_[size_t(index)].properties)
        if (p.name.compare(kDataLinkProperty, Qt::CaseInsensitive) == 0) link = &p;
    if (!link)
        throw Error(
            QStringLiteral("表“%1”没有连接属性“%2”,不知道从哪个数据库读取").arg(t.name, kDataLinkProperty))
            .aboutTable(t.name);
    if (link->value.type() != Variant::Type::Text)
        throw Error(QStringLiteral("表“%1”的连接属性“%2”应是文本,不是 %3")
                        .arg(t.name, kDataLinkProperty, link->value.shown()))
            .aboutTable(t.name);
    const QString path = link->value.toText().trimmed();
    if (path.isEmpty())
        throw Error(QStringLiteral("表“%1”的数据链接文件(连接属性“%2”)为空").arg(t.name, kDataLinkProperty))
            .aboutTable(t.name);
    // The key is the trimmed path, compared with regard to letter case: "a.udl" and " a.udl" share
    // a connection, "A.udl" gets its own.
    auto found = connections_.find(path);
    if (found != connections_.end()) return *found->second;
    auto connection = std::make_unique<data::ADOConnection>();
    connection->setLoginPrompt(false);
    connection->setDataLinkFile(path);
    try {
        connection->open();
    } catch (Error& e) {
        e.inTable(t.name);
        throw;
    }
    // Stored after open() has succeeded, so a failed connection is not kept and the next call
    // tries afresh.
    return *connections_.emplace(path, std::move(connection)).first->second;
}

// Returns the SQL text and appends the values it needs to `values`, in the order they are used.
// The caller passes an empty list and hands it to the query afterwards. `neutral` is true for a
// check and false for a real read.
QString ReportData::statementFor(int index, data::ADOConnection& connection,
                                 const std::vector<QVariant>& current, bool neutral,
                                 QVariantList* values) const {
    const templatefile::TemplateTable& t = definition_.tables[size_t(index)];
    auto valueOf = [&](int parameterIndex) {
        const templatefile::TemplateParameter& parameter = definition_.parameters[size_t(parameterIndex)];
        const QVariant v = current[size_t(parameterIndex)];
        // A check can run before parameters have been set, so a missing value is replaced here; in
        // a real read it falls through to the error below.
        if (!v.isValid() && neutral) {
            switch (parameter.kind) {
                case templatefile::TemplateParameter::Kind::Number:
                    return QVariant(qlonglong(0));
                case templatefile::TemplateParameter::Kind::Text:
                    return QVariant(QStringLiteral(""));
                case templatefile::TemplateParameter::Kind::Date:
                    return QVariant(QDate(1900, 1, 1));
            }
        }
        if (!v.isValid())
            throw Error(QStringLiteral("表“%1”要用的参数“%2”(第 %3 个)没有值")
                            .arg(t.name, parameter.name)
                            .arg(parameterIndex + 1))
                .aboutTable(t.name);
        return v;
    };
    if (t.isCommand()) {
        // Read again by the rules of the server the data link reaches, which may differ from
        // another's where the template passed.
        const templatefile::CommandReading reading = templatefile::readCommand(
            t, data::dialectOf(connection.database().driverName(), connection.serverName()));
        if (!reading.problem.isEmpty())
            throw Error(QStringLiteral("表“%1”的 sql 在 %2 上%3")
                            .arg(t.name, connection.serverName(), reading.problem));
        // One value per use, not per parameter: sqlParameters of 0, 2, 0 append three values, the
        // first parameter's twice.
        for (int p : t.sqlParameters) values->append(valueOf(p));
        return data::commandStatement(reading.text, connection.database());
    }
    const QString location = tables_[size_t(index)].location;
    // A table name becomes part of the SQL text and cannot be bound as a value, so anything but a
    // plain identifier is refused before the statement is built.
    if (!templatefile::isPlainIdentifier(location))
        throw Error(QStringLiteral("表“%1”的位置“%2”不是合法的表名或视图名(只能用字母、数字、下划线和“.”)")
                        .arg(t.name, bounded(location)))
            .aboutTable(t.name);
    // Fields and values grow in step, so the value at position k belongs to the field at position
    // k.
    QStringList fields;
    for (const templatefile::TemplateFilter& f : t.where) {
        fields << f.field;
        values->append(valueOf(f.parameter));
    }
    return data::selectStatement(location, fields, t.orderBy, connection.database());
}

// Works on local queries until all tables have opened: an error in any of them leaves the previous
// queries bound and owned as before.
void ReportData::read(const std::vector<QVariant>& current, const std::function<void(int)>& onRowsRead) {
    std::vector<std::unique_ptr<data::ADOQuery>> queries;
    // Every connection's reads in one transaction, rolled back when all is read (or on an error).
    std::map<data::ADOConnection*, std::unique_ptr<data::ReadTransaction>> transactions;
    int rows = 0;
    const int count = int(definition_.tables.size());
    for (int i = 0; i < count; ++i) {
        const templatefile::TemplateTable& t = definition_.tables[size_t(i)];
        data::ADOConnection& connection = connectionFor(i);
        // Tables that share a connection share its transaction: three tables over two links begin
        // two.
        if (!transactions.count(&connection)) {
            try {
                transactions.emplace(&connection, std::make_unique<data::ReadTransaction>(connection));
            } catch (Error& e) {
                e.inTable(t.name);
                throw;
            }
        }
        QVariantList values;
        auto query = std::make_unique<data::ADOQuery>(&connection);
        try {
            query->setSQL(statementFor(i, connection, current, false, &values));
        } catch (Error& e) {
            e.inTable(t.name);
            throw;
        }
        query->setParameters(values);
        try {
            query->open();
        } catch (Error& e) {
            // A server answers nothing more inside a transaction a statement failed in.
            transactions.erase(&connection);
            const QString location = tables_[size_t(i)].location;
            // Asked after the failed transaction has ended, to replace the server's message with a
            // clearer one when the table or view is missing. A command has no single location to
            // look for, so its error is passed on with the table's name.
            if (!t.isCommand() && !data::databaseHas(connection.database(), location))
                throw Error(QStringLiteral("表“%1”要读的表或视图“%2”在数据库里不存在(%3)")
                                .arg(t.name, bounded(location), connection.target()))
                    .aboutTable(t.name);
            e.inTable(t.name);
            throw;
        }
        // A running total: tables of 100 and 20 rows report 100, then 120.
        rows += query->rowCount();
        if (onRowsRead) onRowsRead(rows);
        queries.push_back(std::move(query));
    }
    // Binds the new queries before the old ones are destroyed by the assignment below, so the
    // engine's report does not point at a deleted query. Moving the vector leaves the query
    // objects where they are, so the pointers given here stay good.
    for (int i = 0; i < count; ++i)
        definition_.report->setDataSet(definition_.tables[size_t(i)].name, queries[size_t(i)].get());
    queries_ = std::move(queries);
}

// Returns early when a later step could not succeed: without a connection, without the table, or
// with fields missing. Otherwise it ends by running the statement for real.
ReportData::TableCheck ReportData::check(int index, const std::vector<QVariant>& current) {
    TableCheck check;
    const templatefile::TemplateTable& t = definition_.tables[size_t(index)];
    data::ADOConnection* connection = nullptr;
    try {
        connection = &connectionFor(index);
    } catch (const Error& e) {
        check.problems.push_back({QString(), e.messageInside()});
        return check;
    }
    if (!t.isCommand()) {
        const QString location = tables_[size_t(index)].location;
        // Compares the template's own location and name to choose the path to report; the location
        // tested below is the current one, which setLocation() may have changed.
        const QString where = t.location == t.name ? QStringLiteral(".name") : QStringLiteral(".location");
        // The identifier test comes first, so the database is not asked about a name that could
        // not be used anyway.
        if (!templatefile::isPlainIdentifier(location) ||
            !data::databaseHas(connection->database(), location)) {
            check.problems.push_back({where, QStringLiteral("要读的表或视图“%1”在数据库里不存在(%2)")
                                                 .arg(bounded(location), connection->target())});
            return check;
        }
        const QSqlRecord record = connection->database().record(location);
        auto has = [&](const QString& field) { return record.indexOf(field) >= 0; };
        // Collects all missing fields in one pass; if the second filter's field is absent, the
        // path is ".where[1].field".
        for (size_t j = 0; j < t.where.size(); ++j)
            if (!has(t.where[j].field))
                check.problems.push_back(
                    {QStringLiteral(".where[%1].field").arg(j),
                     QStringLiteral("字段“%1”不在表或视图“%2”中").arg(t.where[j].field, location)});
        for (qsizetype j = 0; j < t.orderBy.size(); ++j)
            if (!has(t.orderBy[j]))
                check.problems.push_back(
                    {QStringLiteral(".orderBy[%1]").arg(j),
                     QStringLiteral("字段“%1”不在表或视图“%2”中").arg(t.orderBy[j], location)});
        // The statement would fail on the same fields, so running it would add a second message
        // for one fault.
        if (!check.problems.empty()) return check;
    }
    // Said once for each connection, at the first table that reads through it.
    if (index == 0) rightsChecked_.clear();
    // insert() reports true for a connection not yet in the set. Since table 0 empties the set, a
    // pass over all tables has to start there to have the rights reported again.
    if (rightsChecked_.insert(connection).second) {
        try {
            const QStringList rights = data::serverRights(*connection);
            // Rights that are too wide count as a problem but do not end the check; the table is
            // still read below.
            if (!rights.isEmpty())
                check.problems.push_back(
                    {QString(), QStringLiteral("数据链接的登录(%1)有%2:模板的查询虽只读,也能用它读或写服务器上的文件、"
                                               "运行服务器上的程序;请给模板一个只能读这几张表的角色")
                                    .arg(connection->target(), rights.join(QStringLiteral("、")))});
        } catch (const Error& e) {
            check.problems.push_back({QString(), e.message()});
        }
    }
    try {
        // Declared before the query, so the query is destroyed first, while the transaction still
        // exists.
        data::ReadTransaction reads(*connection);
        QVariantList values;
        data::ADOQuery query(connection);
        // statementFor() fills `values`, so it has to run before they are given to the query.
        query.setSQL(statementFor(index, *connection, current, true, &values));
        query.setParameters(values);
        query.open();
        for (int i = 0; i < query.fieldCount(); ++i) {
            check.columns << query.fieldName(i);
            check.kinds.push_back(query.fieldKind(i));
        }
        // Set last: if anything above throws, `read` stays false.
        check.read = true;
    } catch (const Error& e) {
        // A command's failure points at its text; for a plain table the empty path stands for the
        // table itself.
        check.problems.push_back({t.isCommand() ? QStringLiteral(".sql") : QString(), e.messageInside()});
    }
    return check;
}

}  // namespace ostrivan::runtime
