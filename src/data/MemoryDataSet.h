/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QHashFunctions>
#include <QList>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <unordered_map>
#include <vector>

#include "data/DataSet.h"

namespace ostrivan::data {

// Rows given in code: the store behind queries once fetched, and a fixture for engine tests.
// Each column keeps each of its values once (texts and numbers that repeat, as teams, trades,
// codes and hours do, are one value), and a row is one number per column into those: a query of
// hundreds of thousands of rows takes a few bytes a field beside its distinct values.
class MemoryDataSet : public DataSet {
public:
    struct Column {
        QString name;
        FieldKind kind = FieldKind::Text;
    };
    MemoryDataSet() = default;
    MemoryDataSet(QList<Column> columns, const QList<QVariantList>& rows);

    void setColumns(QList<Column> columns);
    // A row's values, one per column (missing ones are NULL, extra ones dropped).
    void appendRow(const QVariantList& row);
    void clear();

    // The column's kind, once its values are known.
    void setKind(int column, FieldKind kind);
    // Calls `visit` with each distinct value the column holds, once (a NULL among them when a row
    // has none; a text that does not repeat once for each row), until it returns false.
    void forEachValue(int column, const std::function<bool(const QVariant&)>& visit) const;
    // Replaces each value of the column by what `convert` makes of it.
    void convertValues(int column, const std::function<QVariant(const QVariant&)>& convert);
    // Drops what finding repeated values takes once no more rows come (values added later are
    // kept each on its own).
    void finishRows();

    int rowCount() const override { return rows_; }
    void first() override { current_ = 0; }
    void next() override {
        if (current_ < rows_) ++current_;
    }
    bool eof() const override { return current_ >= rows_; }
    int fieldIndex(const QString& name) const override;
    int fieldCount() const override { return static_cast<int>(columns_.size()); }
    QString fieldName(int index) const override;
    FieldKind fieldKind(int index) const override;
    QVariant fieldValue(int index) const override;

private:
    // One column's distinct values, with the indexes that find a repeated text or integer, and
    // its texts that do not repeat one after another in UTF-16 (a value's number with kPooled set
    // is such a text's).
    static constexpr quint32 kPooled = 0x80000000u;
    // One column's value numbers, row after row, each in as few bytes as the column's numbers
    // need so far: 1 for a column of at most 255 distinct values (teams, trades, hours), 2, or 4
    // (a column of pooled texts); widened, once, when a larger number comes.
    struct Cells {
        std::vector<quint8> bytes;
        size_t width = 1;
        void append(quint32 number);
        quint32 at(size_t row) const;
        void set(size_t row, quint32 number);
        size_t size() const { return bytes.size() / width; }

    private:
        void widen(quint32 number);
    };
    struct Values {
        QList<QVariant> values;
        QString pool;
        QList<quint64> starts{0};  // where each pooled text starts in `pool`, and where the last ends
        // Standard maps, as every map a print fills (app/QtKeyHash.h says why).
        std::unordered_map<QString, quint32> texts;
        std::unordered_map<qint64, quint32> integers;
        std::unordered_map<qint64, quint32> ints;     // values the driver gave as int
        std::unordered_map<quint64, quint32> floats;  // doubles by their bits (hours, amounts repeat)
        qint64 null = -1;
        quint64 seen = 0;         // values added
        bool textsRepeat = true;  // texts are looked up in `texts`
        Cells cells;
        quint32 add(const QVariant& value);
        QVariant at(quint32 number) const;
        QString pooled(quint32 k) const;
    };
    QList<Column> columns_;
    std::vector<Values> columnValues_;  // one per column
    int rows_ = 0;
    int current_ = 0;
};

}  // namespace ostrivan::data
