// SPDX-License-Identifier: Apache-2.0
#include "data/MemoryDataSet.h"

#include <cstring>

namespace ostrivan::data {

MemoryDataSet::MemoryDataSet(QList<Column> columns, const QList<QVariantList>& rows) {
    setColumns(std::move(columns));
    for (const QVariantList& row : rows) appendRow(row);
}

void MemoryDataSet::setColumns(QList<Column> columns) {
    columns_ = std::move(columns);
    columnValues_.assign(size_t(columns_.size()), Values{});
    rows_ = 0;
    current_ = 0;
}

quint32 MemoryDataSet::Values::numberOf(const QVariant& value) {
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
            if (owning) {
                own.append(value.toString());
                return quint32(ownNumber);
            }
            // A column of texts nearly all different (a name on each row) keeps each row's text
            // from here on: finding the few repeats would cost more than they take.
            if (texts.size() > 4096 && texts.size() * 2 > size_t(seen) && ownNumber < 0) {
                keepOwnTexts();
                own.append(value.toString());
                return quint32(ownNumber);
            }
            const QString text = value.toString();
            if (const auto [at, added] = texts.try_emplace(text, next); !added) return at->second;
            values.append(value);
            return next;
        }
        case QMetaType::LongLong: {
            const qint64 number = value.toLongLong();
            if (const auto [at, added] = integers.try_emplace(number, next); !added) return at->second;
            values.append(value);
            return next;
        }
        case QMetaType::Int: {
            const qint64 number = value.toInt();
            if (const auto [at, added] = ints.try_emplace(number, next); !added) return at->second;
            values.append(value);
            return next;
        }
        case QMetaType::Double: {
            // SQLite's REAL (a NUMERIC column's hours): a few values over many rows.
            const double number = value.toDouble();
            quint64 bits = 0;
            std::memcpy(&bits, &number, sizeof bits);
            if (const auto [at, added] = floats.try_emplace(bits, next); !added) return at->second;
            values.append(value);
            return next;
        }
        default:
            values.append(value);
            return next;
    }
}

void MemoryDataSet::Values::keepOwnTexts() {
    // The texts so far move into `own` too, and the other values are numbered again after the
    // one that says "the row's own text": a row of such a column then takes no bits of numbers.
    QList<QVariant> kept{QVariant()};
    std::vector<quint32> renumbered(size_t(values.size()));
    for (qsizetype k = 0; k < values.size(); ++k) {
        const bool text = !values[k].isNull() && values[k].metaType().id() == QMetaType::QString;
        renumbered[size_t(k)] = text ? 0 : quint32(kept.size());
        if (!text) kept.append(values[k]);
    }
    PackedNumbers cellsThen;
    for (size_t row = 0; row < cells.size(); ++row) {
        const quint32 number = cells.at(row);
        own.append(renumbered[number] == 0 ? values[number].toString() : QString());
        cellsThen.append(renumbered[number]);
    }
    cells = std::move(cellsThen);
    values = std::move(kept);
    texts = decltype(texts)();
    integers.clear();
    ints.clear();
    floats.clear();
    null = -1;
    for (qsizetype k = 1; k < values.size(); ++k) {
        const QVariant& v = values[k];
        const auto number = quint32(k);
        if (v.isNull()) {
            null = k;
        } else if (v.metaType().id() == QMetaType::LongLong) {
            integers.emplace(v.toLongLong(), number);
        } else if (v.metaType().id() == QMetaType::Int) {
            ints.emplace(v.toInt(), number);
        } else if (v.metaType().id() == QMetaType::Double) {
            const double d = v.toDouble();
            quint64 bits = 0;
            std::memcpy(&bits, &d, sizeof bits);
            floats.emplace(bits, number);
        }
    }
    ownNumber = 0;
    owning = true;
}

void MemoryDataSet::Values::add(const QVariant& value) {
    const bool before = owning;
    const quint32 number = numberOf(value);
    // Every row has its place in `own` once the column keeps texts there.
    if (before && number != quint32(ownNumber)) own.append(QString());
    cells.append(number);
}

QVariant MemoryDataSet::Values::at(size_t row) const {
    const quint32 number = cells.at(row);
    return owning && number == quint32(ownNumber) ? QVariant(own.at(row)) : values[number];
}

void MemoryDataSet::forEachValue(int column, const std::function<bool(const QVariant&)>& visit) const {
    if (column < 0 || column >= columns_.size()) return;
    const Values& values = columnValues_[size_t(column)];
    for (qsizetype k = 0; k < values.values.size(); ++k)
        if (k != values.ownNumber && !visit(values.values[k])) return;
    if (!values.owning) return;
    for (size_t row = 0; row < values.cells.size(); ++row)
        if (values.cells.at(row) == quint32(values.ownNumber) && !visit(QVariant(values.own.at(row)))) return;
}

void MemoryDataSet::appendRow(const QVariantList& row) {
    for (qsizetype i = 0; i < columns_.size(); ++i)
        columnValues_[size_t(i)].add(i < row.size() ? row[i] : QVariant());
    ++rows_;
}

void MemoryDataSet::clear() {
    columns_.clear();
    columnValues_.clear();
    rows_ = 0;
    current_ = 0;
}

void MemoryDataSet::setKind(int column, FieldKind kind) {
    if (column >= 0 && column < columns_.size()) columns_[column].kind = kind;
}

void MemoryDataSet::convertValues(int column, const std::function<QVariant(const QVariant&)>& convert,
                                  bool keepsTexts) {
    if (column < 0 || column >= columns_.size()) return;
    Values& values = columnValues_[size_t(column)];
    for (qsizetype k = 0; k < values.values.size(); ++k)
        if (k != values.ownNumber) values.values[k] = convert(values.values[k]);
    // The rows' own texts stay where they are while the conversion keeps them; else each becomes
    // a value.
    const auto own = quint32(values.ownNumber);
    bool kept = true;
    for (size_t row = 0; values.owning && !keepsTexts && kept && row < values.cells.size(); ++row) {
        if (values.cells.at(row) != own) continue;
        const QString text = values.own.at(row);
        const QVariant converted = convert(QVariant(text));
        kept = converted.metaType().id() == QMetaType::QString && converted.toString() == text;
    }
    if (!kept) {
        for (size_t row = 0; row < values.cells.size(); ++row) {
            if (values.cells.at(row) != own) continue;
            const QVariant converted = convert(QVariant(values.own.at(row)));
            values.cells.set(row, quint32(values.values.size()));
            values.values.append(converted);
        }
        values.own.clear();
        values.owning = false;
    }
    // The values no longer are what the indexes found.
    values.texts.clear();
    values.integers.clear();
    values.ints.clear();
    values.floats.clear();
    values.null = -1;
}

void MemoryDataSet::finishRows() {
    // The lists keep their room: squeezing would copy them whole, beside themselves, and the
    // room never written takes no memory.
    for (Values& values : columnValues_) {
        values.texts = decltype(values.texts)();
        values.integers = decltype(values.integers)();
        values.ints = decltype(values.ints)();
        values.floats = decltype(values.floats)();
        values.null = -1;
    }
}

int MemoryDataSet::fieldIndex(const QString& name) const {
    // When names differ only in case or repeat, the first column wins.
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
    return columnValues_[size_t(index)].at(size_t(current_));
}

}  // namespace ostrivan::data
