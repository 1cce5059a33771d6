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
#include "data/PackedNumbers.h"
#include "data/TextBlocks.h"

namespace ostrivan::data {

// Rows given in code: the store behind queries once fetched, and a fixture for engine tests.
// Each column keeps each of its values once (texts and numbers that repeat, as teams, trades,
// codes and hours do, are one value), and a row is one number per column into those, in as few
// bits as the column's distinct values need; the texts of a column whose texts do not repeat (a
// name on each row) are kept deflated, 256 rows together (TextBlocks): a query of a million rows
// takes a few bytes a row beside its distinct values.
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
    // Replaces each value of the column by what `convert` makes of it. `keepsTexts`: `convert`
    // gives every text back as it is, so the texts rows keep of their own need not be read.
    void convertValues(int column, const std::function<QVariant(const QVariant&)>& convert,
                       bool keepsTexts = false);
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
    // each row's value number. A column of texts nearly all different (a name on each row) keeps,
    // from the row where that shows, every row's text in `own` instead (value number `ownNumber`).
    struct Values {
        QList<QVariant> values;
        TextBlocks own;
        qint64 ownNumber = -1;  // its place in `values` holds no value
        bool owning = false;    // rows with `ownNumber` read their text from `own`
        // Standard maps, as every map a print fills (app/QtKeyHash.h says why).
        std::unordered_map<QString, quint32> texts;
        std::unordered_map<qint64, quint32> integers;
        std::unordered_map<qint64, quint32> ints;     // values the driver gave as int
        std::unordered_map<quint64, quint32> floats;  // doubles by their bits (hours, amounts repeat)
        qint64 null = -1;
        quint64 seen = 0;  // values added
        PackedNumbers cells;
        void add(const QVariant& value);
        quint32 numberOf(const QVariant& value);
        void keepOwnTexts();
        QVariant at(size_t row) const;
    };
    QList<Column> columns_;
    std::vector<Values> columnValues_;  // one per column
    int rows_ = 0;
    int current_ = 0;
};

}  // namespace ostrivan::data
