// SPDX-License-Identifier: Apache-2.0
#include "designer/TemplateColumns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include "app/Error.h"
#include "designer/ColumnPlacement.h"
#include "designer/DatabaseSchema.h"
#include "designer/TemplateDocument.h"

namespace ostrivan::designer {

// Answers which columns a template's tables give, keeping each answer, good or refused, under a
// key made of the table's JSON and the parameters. Pickers come in through fieldsFor() and
// fieldsAt(), which go through offered() and get names or nothing; columns() reads the database
// itself and throws on failure. Results read elsewhere arrive through keep() and keepRefusal(). A
// key stands in at most one of the two maps, and forget() empties both and drops the connection.
TemplateColumns::TemplateColumns() = default;
// Defined here, where DatabaseSchema is a complete type: the unique_ptr needs that to delete it.
TemplateColumns::~TemplateColumns() = default;

void TemplateColumns::setDataLinkFile(const QString& path) {
    if (path == dataLinkFile_) return;
    dataLinkFile_ = path;
    forget();
}

void TemplateColumns::forget() {
    ++generation_;
    schema_.reset();
    known_.clear();
    failed_.clear();
}

QString TemplateColumns::keyOf(const TemplateDocument& document, int index) {
    const QJsonArray tables = document.json().value("tables").toArray();
    if (index < 0 || index >= tables.size()) return {};
    // A command table's columns depend on its parameters' kinds too.
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"table", tables.at(index).toObject()},
                                                       {"parameters", document.json().value("parameters")}})
                                 .toJson(QJsonDocument::Compact));
}

// The pointer leads into the map and holds until forget(), a new data link or a refusal kept for
// the same key. A kept refusal returns before `ask_` is reached, so it starts no new read.
const std::vector<DataColumn>* TemplateColumns::offered(const TemplateDocument& document, int index) {
    const QString key = keyOf(document, index);
    if (key.isEmpty()) return nullptr;
    if (const std::vector<DataColumn>* kept = known(key)) return kept;
    if (refused(key)) return nullptr;
    if (ask_) {
        ask_();
        return nullptr;
    }
    try {
        return &columns(document, index);
    } catch (const Error&) {
        // The data panel says why; a picker offers nothing.
        return nullptr;
    }
}

const std::vector<DataColumn>* TemplateColumns::known(const QString& key) const {
    const auto found = known_.find(key);
    return found == known_.end() ? nullptr : &found->second;
}

const QString* TemplateColumns::refused(const QString& key) const {
    const auto found = failed_.find(key);
    return found == failed_.end() ? nullptr : &found->second;
}

void TemplateColumns::keep(quint64 generation, const QString& key, const std::vector<DataColumn>& columns) {
    // A read begun at count 3 that ends after forget() made it 4 is dropped, since it may describe
    // the former database.
    if (generation != generation_) return;
    failed_.erase(key);
    known_[key] = columns;
}

void TemplateColumns::keepRefusal(quint64 generation, const QString& key, const QString& why) {
    if (generation != generation_) return;
    known_.erase(key);
    failed_[key] = why;
}

const std::vector<DataColumn>& TemplateColumns::columns(const TemplateDocument& document, int index) {
    const QJsonArray tables = document.json().value("tables").toArray();
    // Checked here because keyOf() would only give an empty key. The message counts from one:
    // index 3 is named as table 4.
    if (index < 0 || index >= tables.size()) throw Error(QStringLiteral("模板没有第 %1 个表").arg(index + 1));
    const QJsonObject table = tables.at(index).toObject();
    const QString key = keyOf(document, index);
    const auto found = known_.find(key);
    if (found != known_.end()) return found->second;
    if (const auto refused = failed_.find(key); refused != failed_.end()) throw Error(refused->second);
    if (!schema_) schema_ = std::make_unique<DatabaseSchema>(dataLinkFile_);
    try {
        std::vector<DataColumn> read =
            schema_->templateTableColumns(table, document.json().value("parameters").toArray());
        // Adding other keys to a std::map does not move this entry, so references handed out
        // earlier stay good.
        return known_.emplace(key, std::move(read)).first->second;
    } catch (const Error& e) {
        // Kept before the schema is dropped, so asking for the same definition again throws this
        // reason without connecting.
        failed_.emplace(key, e.message());
        // A connection that failed is made afresh next time.
        schema_.reset();
        throw;
    }
}

const std::vector<DataColumn>& TemplateColumns::columns(const TemplateDocument& document,
                                                        const QString& table) {
    // Static, so the reference returned for an unknown name stays valid.
    static const std::vector<DataColumn> none;
    const QJsonArray tables = document.json().value("tables").toArray();
    for (int i = 0; i < tables.size(); ++i)
        if (tables.at(i).toObject().value("name").toString() == table) return columns(document, i);
    return none;
}

QStringList TemplateColumns::fieldsFor(const TemplateDocument& document, const DesignItem& item) {
    QStringList names;
    const QString table = ColumnPlacement::tableOf(document, item);
    if (table.isEmpty() || dataLinkFile_.isEmpty()) return names;
    const QJsonArray tables = document.json().value("tables").toArray();
    for (int i = 0; i < tables.size(); ++i)
        if (tables.at(i).toObject().value("name").toString() == table) {
            if (const std::vector<DataColumn>* columns = offered(document, i))
                for (const DataColumn& c : *columns)
                    if (c.unusable.isEmpty()) names << c.name;
            break;
        }
    return names;
}

QStringList TemplateColumns::fieldsAt(const TemplateDocument& document, const QString& keyPath) {
    // "$.tables[2].where[0].field" captures 2 and asks that table directly; a path under
    // "$.layout" does not match and goes by the item it names.
    static const QRegularExpression table(QStringLiteral("^\\$\\.tables\\[(\\d+)\\]"));
    const QRegularExpressionMatch m = table.match(keyPath);
    if (!m.hasMatch()) return fieldsFor(document, TemplateDocument::itemAt(keyPath));
    QStringList names;
    if (dataLinkFile_.isEmpty()) return names;
    // An index past the last table makes an empty key in offered(), hence no names.
    if (const std::vector<DataColumn>* columns = offered(document, m.captured(1).toInt()))
        for (const DataColumn& c : *columns)
            if (c.unusable.isEmpty()) names << c.name;
    return names;
}

}  // namespace ostrivan::designer
