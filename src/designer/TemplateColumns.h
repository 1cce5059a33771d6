/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "designer/DataColumn.h"
#include "designer/DesignItem.h"

namespace ostrivan::designer {

class DatabaseSchema;
class TemplateDocument;

// The columns the tables of a template give, read from the database of the data link file
// (DatabaseSchema) and kept until the table's definition or the data link changes: for the data
// panel, and for the field pickers of the properties (a TQRDBText's field, a total's value, a
// group's field offer the columns of the table they read).
class TemplateColumns {
public:
    TemplateColumns();
    ~TemplateColumns();

    void setDataLinkFile(const QString& path);
    // Forgets what was read (and what failed), so the next question asks the database again.
    void forget();
    QString dataLinkFile() const { return dataLinkFile_; }

    // What table `index` of the template is, as the columns kept are found by (its definition
    // and the parameters' kinds, as JSON); empty when it has no such table.
    static QString keyOf(const TemplateDocument& document, int index);
    // Where the field pickers' columns come from when they are not kept yet: with `ask` set,
    // fieldsFor() and fieldsAt() never wait for the database; they call `ask` (which reads them on
    // a thread of its own, the data panel's) and offer nothing until the columns are kept.
    void setAsk(std::function<void()> ask) { ask_ = std::move(ask); }
    // What is kept for `key`: its columns, or what the database refused (nulls: nothing yet).
    const std::vector<DataColumn>* known(const QString& key) const;
    const QString* refused(const QString& key) const;
    // Counts forget() and data link changes: what a read started at another count gave is not
    // kept.
    quint64 generation() const { return generation_; }
    // Keeps what a read (read()) started at `generation` gave for `key`.
    void keep(quint64 generation, const QString& key, const std::vector<DataColumn>& columns);
    void keepRefusal(quint64 generation, const QString& key, const QString& why);

    // The columns of the template's table `index`; throws ostrivan::Error (no data link file, a
    // table the database refuses, …) with the reason.
    const std::vector<DataColumn>& columns(const TemplateDocument& document, int index);
    // The columns of the table named `table`; none when the template has no such table.
    const std::vector<DataColumn>& columns(const TemplateDocument& document, const QString& table);
    // The column names of the table `item` reads (ColumnPlacement::tableOf), for a field picker;
    // empty when it reads none or the database cannot say (never throws).
    QStringList fieldsFor(const TemplateDocument& document, const DesignItem& item);
    // The same for the key at a JSON path, as the properties name it: a key of a table
    // ("$.tables[0].where[1].field", ".orderBy[0]") offers that table's columns, a key of a control
    // or band ("$.layout.bands[2].controls[0].field", "$.layout.bands[1].groupBy") those of the
    // table it reads, a key of the report ("$.layout.report.totals[0].value") the master's.
    QStringList fieldsAt(const TemplateDocument& document, const QString& keyPath);

private:
    // The kept columns of table `index`, read at once unless `ask_` is set; null when there are
    // none (yet).
    const std::vector<DataColumn>* offered(const TemplateDocument& document, int index);

    QString dataLinkFile_;
    std::function<void()> ask_;
    std::unique_ptr<DatabaseSchema> schema_;
    std::map<QString, std::vector<DataColumn>> known_;  // by the table's definition as JSON
    // What the database refused, by the same key: asked again only after forget() or another
    // data link, so a picker does not wait for a server that is not there each time it opens.
    std::map<QString, QString> failed_;
    quint64 generation_ = 0;
};

}  // namespace ostrivan::designer
