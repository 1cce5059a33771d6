#include "data/MemoryDataSet.h"

namespace ostrivan::data {

MemoryDataSet::MemoryDataSet(QList<Column> columns, const QList<QVariantList>& rows) {
    setColumns(std::move(columns));
    cells_.reserve(rows.size() * columns_.size());
    for (const QVariantList& row : rows) appendRow(row);
}

void MemoryDataSet::setColumns(QList<Column> columns) {
    columns_ = std::move(columns);
    columnValues_.assign(size_t(columns_.size()), Values{});
    cells_.clear();
    rows_ = 0;
    current_ = 0;
}

quint32 MemoryDataSet::Values::add(const QVariant& value) {
    const auto next = quint32(values.size());
    ++seen;
    if (value.isNull()) {
        if (null < 0) {
            null = next;
            values.append(value);
        }
        return quint32(null);
    }
    // The same value of the same type only: 1 and "1" stay apart, as the driver gave them.
    switch (value.metaType().id()) {
        case QMetaType::QString: {
            // A column of texts nearly all different (a name on each row) keeps them as they
            // come: finding the few repeats would cost more than they take.
            if (!textsRepeat || (texts.size() > 4096 && texts.size() * 2 > qsizetype(seen))) {
                if (textsRepeat) texts = {};
                textsRepeat = false;
                values.append(value);
                return next;
            }
            const QString text = value.toString();
            if (const auto at = texts.constFind(text); at != texts.constEnd()) return at.value();
            texts.insert(text, next);
            values.append(value);
            return next;
        }
        case QMetaType::LongLong: {
            const qint64 number = value.toLongLong();
            if (const auto at = integers.constFind(number); at != integers.constEnd()) return at.value();
            integers.insert(number, next);
            values.append(value);
            return next;
        }
        default:
            values.append(value);
            return next;
    }
}

void MemoryDataSet::appendRow(const QVariantList& row) {
    for (qsizetype i = 0; i < columns_.size(); ++i)
        cells_.append(columnValues_[size_t(i)].add(i < row.size() ? row[i] : QVariant()));
    ++rows_;
}

void MemoryDataSet::clear() {
    columns_.clear();
    columnValues_.clear();
    cells_.clear();
    rows_ = 0;
    current_ = 0;
}

void MemoryDataSet::setKind(int column, FieldKind kind) {
    if (column >= 0 && column < columns_.size()) columns_[column].kind = kind;
}

void MemoryDataSet::convertValues(int column, const std::function<QVariant(const QVariant&)>& convert) {
    if (column < 0 || column >= columns_.size()) return;
    Values& values = columnValues_[size_t(column)];
    for (QVariant& value : values.values) value = convert(value);
    // The values no longer are what the indexes found.
    values.texts.clear();
    values.integers.clear();
    values.null = -1;
}

void MemoryDataSet::finishRows() {
    // The lists keep their room: squeezing would copy them whole, beside themselves, and the
    // room never written takes no memory.
    for (Values& values : columnValues_) {
        values.texts = {};
        values.integers = {};
        values.null = -1;
    }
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
    if (current_ >= rows_ || index < 0 || index >= columns_.size()) return {};
    const quint32 value = cells_[qsizetype(current_) * columns_.size() + index];
    return columnValues_[size_t(index)].values[value];
}

}  // namespace ostrivan::data
