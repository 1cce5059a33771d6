#include "data/MemoryDataSet.h"

namespace ostrivan::data {

MemoryDataSet::MemoryDataSet(QList<Column> columns, QList<QVariantList> rows)
    : columns_(std::move(columns)), rows_(std::move(rows)) {}

void MemoryDataSet::setColumns(QList<Column> columns) { columns_ = std::move(columns); }
void MemoryDataSet::appendRow(QVariantList row) { rows_.append(std::move(row)); }
void MemoryDataSet::clear() {
    columns_.clear();
    rows_.clear();
    current_ = 0;
}

int MemoryDataSet::fieldIndex(const QString& name) const {
    for (qsizetype i = 0; i < columns_.size(); ++i)
        if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

QString MemoryDataSet::fieldName(int index) const {
    return index >= 0 && index < columns_.size() ? columns_[index].name : QString();
}

FieldKind MemoryDataSet::fieldKind(int index) const {
    return index >= 0 && index < columns_.size() ? columns_[index].kind : FieldKind::Other;
}

QVariant MemoryDataSet::fieldValue(int index) const {
    if (current_ >= rows_.size() || index < 0) return {};
    const QVariantList& row = rows_[current_];
    return index < row.size() ? row[index] : QVariant();
}

}  // namespace ostrivan::data
