/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <vector>

#include "data/DataSet.h"
#include "runtime/Variant.h"
#include "templatefile/TemplateFile.h"

namespace ostrivan::data {
class ADOConnection;
class ADOQuery;
}  // namespace ostrivan::data

namespace ostrivan::runtime {

// Where the tables of an opened report read (each table's location and connection properties),
// their connections (one per data link file) and the queries of the last read, bound to the
// template's engine report. Errors are ostrivan::Error naming the table.
class ReportData {
public:
    struct Property {
        QString name;
        Variant value;
    };
    // What a check of one table found: paths relative to the table's ("" for the table itself,
    // ".location", ".where[0].field", ".sql"). `columns` are its result's columns when it could be
    // read.
    struct TableCheck {
        bool read = false;
        QStringList columns;
        std::vector<data::FieldKind> kinds;                 // what each column holds, as expressions type it
        std::vector<std::pair<QString, QString>> problems;  // relative path, what is wrong
    };

    // Reads the tables of `definition`, which outlives this.
    explicit ReportData(templatefile::TemplateDefinition& definition);
    ~ReportData();
    ReportData(const ReportData&) = delete;
    ReportData& operator=(const ReportData&) = delete;

    QString location(int table) const { return tables_[size_t(table)].location; }
    void setLocation(int table, const QString& location) { tables_[size_t(table)].location = location; }
    const std::vector<Property>& properties(int table) const { return tables_[size_t(table)].properties; }
    // Drops the table's properties and every open connection (they may have pointed elsewhere).
    void deleteProperties(int table);
    // Sets a property (names without regard to letter case).
    void addProperty(int table, const QString& name, const Variant& value);

    // Reads every table afresh with the parameters' `values` (by position, as the template's
    // defaults leave them) in one read-only transaction per connection, and binds each to the
    // engine's report; `onRowsRead` is told the rows read so far, after each table.
    void read(const std::vector<QVariant>& values, const std::function<void(int)>& onRowsRead);
    // Reads table `table` once, as read() would (a parameter without a value takes a neutral one
    // of its kind: 0, "", 1900-01-01), and says what is wrong where.
    TableCheck check(int table, const std::vector<QVariant>& values);

private:
    struct TableState {
        QString location;
        std::vector<Property> properties;
    };
    data::ADOConnection& connectionFor(int table);
    QString statementFor(int table, data::ADOConnection& connection, const std::vector<QVariant>& current,
                         bool neutral, QVariantList* values) const;

    templatefile::TemplateDefinition& definition_;
    std::vector<TableState> tables_;
    std::map<QString, std::unique_ptr<data::ADOConnection>> connections_;  // by data link file
    std::vector<std::unique_ptr<data::ADOQuery>> queries_;
    std::set<const data::ADOConnection*> rightsChecked_;  // connections whose login check has said
};

}  // namespace ostrivan::runtime
