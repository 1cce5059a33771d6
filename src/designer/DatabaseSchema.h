/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

#include "data/ADOConnection.h"
#include "designer/DataColumn.h"

namespace ostrivan::designer {

// The database behind a data link file, as the designer asks it about tables and columns: the
// tables and views it has, and the columns (with their kinds and widest values) that a table, a
// hand-written SELECT or a template's table gives. Everything is read as the template route reads
// it: names checked and quoted by the driver's rules, a statement read by the rules of the server
// reached (one query, no writes), inside a read-only transaction, with the 30 s limit. Errors are
// ostrivan::Error, in Chinese, naming what is wrong.
class DatabaseSchema {
public:
    // Connects at the first question.
    explicit DatabaseSchema(const QString& dataLinkFile);
    DatabaseSchema(const DatabaseSchema&) = delete;
    DatabaseSchema& operator=(const DatabaseSchema&) = delete;

    QString dataLinkFile() const { return dataLinkFile_; }
    // What the data link reaches ("SQLite 数据库 /…/maint.db"); connects.
    QString target();
    // The tables and views, sorted.
    QStringList tables();
    // The columns of table or view `table` (SELECT * FROM it).
    std::vector<DataColumn> tableColumns(const QString& table);
    // The "?" marks of `sql` as the server reached reads it.
    int marks(const QString& sql);
    // The columns of a SELECT written by hand, each "?" given a value of `values`.
    std::vector<DataColumn> queryColumns(const QString& sql, const QVariantList& values);
    // The columns of table `table` of a template (its object as the template holds it), read as
    // the template check reads it: a parameter takes a neutral value of its kind (0, "", 1900-01-01).
    std::vector<DataColumn> templateTableColumns(const QJsonObject& table, const QJsonArray& parameters);

private:
    data::ADOConnection& connected();
    std::vector<DataColumn> read(const QString& statement, const QVariantList& values);

    QString dataLinkFile_;
    data::ADOConnection connection_;
};

}  // namespace ostrivan::designer
