// SPDX-License-Identifier: Apache-2.0
#include "data/MemoryDataSet.h"

#include <cstring>

namespace ostrivan::data {

MemoryDataSet::MemoryDataSet(QList<Column> columns, const QList<QVariantList>& rows) {
    setColumns(std::move(columns));
    for (Values& values : columnValues_) values.cells.bytes.reserve(size_t(rows.size()));
    for (const QVariantList& row : rows) appendRow(row);
}

void MemoryDataSet::setColumns(QList<Column> columns) {
    columns_ = std::move(columns);
    columnValues_.assign(size_t(columns_.size()), Values{});
    rows_ = 0;
    current_ = 0;
}

namespace {

size_t widthOf(quint32 number) {
    return number <= 0xffu ? 1 : number <= 0xffffu ? 2 : 4;
}

// A number's low `width` bytes, the lowest first, whatever the machine's byte order.
void put(quint8* to, quint32 number, size_t width) {
    for (size_t k = 0; k < width; ++k) to[k] = quint8(number >> (8 * k));
}

quint32 get(const quint8* from, size_t width) {
    quint32 number = 0;
    for (size_t k = 0; k < width; ++k) number |= quint32(from[k]) << (8 * k);
    return number;
}

}  // namespace

void MemoryDataSet::Cells::widen(quint32 number) {
    const size_t wider = widthOf(number);
    std::vector<quint8> widened(size() * wider);
    for (size_t row = 0, rows = size(); row < rows; ++row) put(widened.data() + row * wider, at(row), wider);
    bytes = std::move(widened);
    width = wider;
}

void MemoryDataSet::Cells::append(quint32 number) {
    if (widthOf(number) > width) widen(number);
    const size_t at = bytes.size();
    bytes.resize(at + width);
    put(bytes.data() + at, number, width);
}

quint32 MemoryDataSet::Cells::at(size_t row) const {
    return get(bytes.data() + row * width, width);
}

void MemoryDataSet::Cells::set(size_t row, quint32 number) {
    if (widthOf(number) > width) widen(number);
    put(bytes.data() + row * width, number, width);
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
            const QString text = value.toString();
            if (!textsRepeat || (texts.size() > 4096 && texts.size() * 2 > size_t(seen))) {
                if (textsRepeat) texts = decltype(texts)();
                textsRepeat = false;
                const auto k = quint32(starts.size() - 1);
                if (!text.isEmpty() && k < kPooled) {
                    pool.append(text);
                    starts.append(quint64(pool.size()));
                    return kPooled | k;
                }
                values.append(value);
                return next;
            }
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

QString MemoryDataSet::Values::pooled(quint32 k) const {
    const quint64 start = starts[qsizetype(k)];
    return QString(pool.constData() + start, qsizetype(starts[qsizetype(k) + 1] - start));
}

QVariant MemoryDataSet::Values::at(quint32 number) const {
    return (number & kPooled) ? QVariant(pooled(number & ~kPooled)) : values[number];
}

void MemoryDataSet::forEachValue(int column, const std::function<bool(const QVariant&)>& visit) const {
    if (column < 0 || column >= columns_.size()) return;
    const Values& values = columnValues_[size_t(column)];
    for (const QVariant& value : values.values)
        if (!visit(value)) return;
    for (quint32 k = 0; k + 1 < quint32(values.starts.size()); ++k)
        if (!visit(QVariant(values.pooled(k)))) return;
}

void MemoryDataSet::appendRow(const QVariantList& row) {
    for (qsizetype i = 0; i < columns_.size(); ++i)
        columnValues_[size_t(i)].cells.append(columnValues_[size_t(i)].add(i < row.size() ? row[i] : QVariant()));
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

void MemoryDataSet::convertValues(int column, const std::function<QVariant(const QVariant&)>& convert) {
    if (column < 0 || column >= columns_.size()) return;
    Values& values = columnValues_[size_t(column)];
    for (QVariant& value : values.values) value = convert(value);
    // Pooled texts stay pooled while the conversion keeps them; else each becomes a value.
    bool kept = true;
    for (quint32 k = 0; kept && k + 1 < quint32(values.starts.size()); ++k) {
        const QString text = values.pooled(k);
        const QVariant converted = convert(QVariant(text));
        kept = converted.metaType().id() == QMetaType::QString && converted.toString() == text;
    }
    if (!kept) {
        for (size_t row = 0; row < values.cells.size(); ++row) {
            const quint32 number = values.cells.at(row);
            if (!(number & kPooled)) continue;
            const QVariant converted = convert(QVariant(values.pooled(number & ~kPooled)));
            values.cells.set(row, quint32(values.values.size()));
            values.values.append(converted);
        }
        values.pool = {};
        values.starts = {0};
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
    const Values& values = columnValues_[size_t(index)];
    return values.at(values.cells.at(size_t(current_)));
}

}  // namespace ostrivan::data
