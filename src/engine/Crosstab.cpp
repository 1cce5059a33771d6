// SPDX-License-Identifier: Apache-2.0
#include "engine/Crosstab.h"

#include <QHash>

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "app/BoundedText.h"
#include "app/Error.h"
#include "app/QtKeyHash.h"
#include "data/DataSet.h"
#include "engine/FieldText.h"

namespace ostrivan::engine {

namespace {

// Reads a data set once and builds a pivot table whose row and column headings are the masked
// texts of two fields. The constructor resolves the fields, numbers each heading as it first
// appears, sorts both axes, then adds every value read to its cell, its row total, its column
// total and the grand total. Reading has to finish before adding starts, because the last row may
// bring a heading that sorts first. text() later turns one running figure into a sum, count,
// minimum, maximum or average.
bool isNumber(data::FieldKind kind) {
    return kind == data::FieldKind::Integer || kind == data::FieldKind::Decimal || kind == data::FieldKind::Floating;
}

// The order of an axis's values: by number when every one is a number, else by text.
std::vector<size_t> ordered(const std::vector<QString>& keys) {
    std::vector<size_t> order(keys.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::vector<double> numbers(keys.size());
    bool numeric = true;
    // One key that does not parse ends the loop and puts the whole axis in text order: "10", "9",
    // "2" sort as 2, 9, 10, but with "n/a" among them as "10", "2", "9", "n/a".
    for (size_t i = 0; i < keys.size() && numeric; ++i) numbers[i] = keys[i].toDouble(&numeric);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return numeric ? numbers[a] < numbers[b] : keys[a].compare(keys[b]) < 0;
    });
    return order;
}

}  // namespace

// layout_ is a reference, so the caller's layout must outlive the table, and its cells must not
// change in number: text() and figure() still read them.
CrosstabTable::CrosstabTable(const CrosstabLayout& crosstab, data::DataSet& rows, const QString& user) : layout_(crosstab) {
    auto index = [&](const QString& field, bool optional) {
        if (optional && field.isEmpty()) return -1;
        const int i = rows.fieldIndex(field);
        if (i < 0) throw Error(QStringLiteral("%1 读取的字段 %2 不在数据集中").arg(user, bounded(field)));
        return i;
    };
    const int rowField = index(crosstab.rows.field, false), columnField = index(crosstab.columns.field, false);
    const int rowLabel = index(crosstab.rows.label, true), columnLabel = index(crosstab.columns.label, true);
    std::vector<int> cellFields;
    for (const CrosstabCell& cell : crosstab.cells) {
        // Only a count may go without a field; it gets -1 here. For the other functions index()
        // has thrown already, so the kind check below has a valid index.
        cellFields.push_back(index(cell.field, cell.function == CrosstabCell::Count));
        if (cell.function != CrosstabCell::Count && !isNumber(rows.fieldKind(cellFields.back())))
            throw Error(QStringLiteral("%1 的字段 %2 不是数,不能求和、求平均或比大小").arg(user, bounded(cell.field)));
    }
    // The rows in the order they come; each cell's values gathered once the axes are known.
    struct Read {
        // Positions in order of first appearance, not yet the sorted ones.
        int row, column;
        std::vector<QVariant> values;
    };
    std::vector<Read> read;
    std::unordered_map<QString, int, QtKeyHash> rowAt, columnAt;  // (not QHash: app/QtKeyHash.h)
    for (rows.first(); !rows.eof(); rows.next()) {
        // Grouping is by masked text, so a mask can merge values: with "yyyy-mm", 2024-03-05 and
        // 2024-03-28 share the heading "2024-03".
        const QString r = fieldText(&rows, rowField, crosstab.rows.mask), c = fieldText(&rows, columnField, crosstab.columns.mask);
        auto at = [&](std::unordered_map<QString, int, QtKeyHash>& seen, const QString& key, std::vector<QString>& keys,
                      std::vector<QString>& labels, int labelField) {
            if (const auto found = seen.find(key); found != seen.end()) return found->second;
            seen.emplace(key, int(keys.size()));
            keys.push_back(key);
            // The label comes from the first row that has the key; a different label on a later
            // row is ignored.
            labels.push_back(labelField < 0 ? key : fieldText(&rows, labelField, {}));
            return int(keys.size() - 1);
        };
        Read one{at(rowAt, r, rowKeys_, rowLabels_, rowLabel), at(columnAt, c, columnKeys_, columnLabels_, columnLabel), {}};
        // A count without a field stores a non-null 1, so the null test below lets every row
        // count.
        for (int field : cellFields) one.values.push_back(field < 0 ? QVariant(1) : rows.fieldValue(field));
        read.push_back(std::move(one));
    }
    // Rows and columns in their order; the reads renumbered to it.
    auto sortAxis = [](std::vector<QString>& keys, std::vector<QString>& labels) {
        const std::vector<size_t> order = ordered(keys);
        std::vector<int> position(keys.size());
        std::vector<QString> k, l;
        for (size_t i = 0; i < order.size(); ++i) {
            // This inverts the order: keys "10", "2", "9" give order {1, 2, 0} and position {2, 0,
            // 1}, so the old index 0 moves to place 2.
            position[order[i]] = int(i);
            k.push_back(keys[order[i]]);
            l.push_back(labels[order[i]]);
        }
        keys = std::move(k);
        labels = std::move(l);
        return position;
    };
    const std::vector<int> rowPosition = sortAxis(rowKeys_, rowLabels_);
    const std::vector<int> columnPosition = sortAxis(columnKeys_, columnLabels_);
    const size_t cells = crosstab.cells.size(), width = columnKeys_.size() + 1;
    figures_.assign((rowKeys_.size() + 1) * width * cells, Figure{});
    for (const Read& one : read) {
        const size_t r = size_t(rowPosition[size_t(one.row)]), c = size_t(columnPosition[size_t(one.column)]);
        for (size_t k = 0; k < cells; ++k) {
            const QVariant& value = one.values[k];
            // The cell, its row's total, its column's total and the grand total.
            for (const size_t at : {(r * width + c) * cells + k, (r * width + width - 1) * cells + k,
                                    (rowKeys_.size() * width + c) * cells + k,
                                    (rowKeys_.size() * width + width - 1) * cells + k}) {
                Figure& f = figures_[at];
                // Counted before the null test, so text() can tell a cell no row reached from one
                // that holds only nulls.
                ++f.rows;
                if (value.isNull()) continue;
                const double v = value.toDouble();
                // The first value replaces the initial 0, which would otherwise win as the minimum
                // of positive values or the maximum of negative ones.
                f.least = f.values == 0 ? v : std::min(f.least, v);
                f.most = f.values == 0 ? v : std::max(f.most, v);
                f.sum += v;
                ++f.values;
            }
        }
    }
    // Puts the data set back on its first row after the full pass.
    rows.first();
}

const CrosstabTable::Figure& CrosstabTable::figure(int row, int column, int cell) const {
    const size_t width = columnKeys_.size() + 1;
    // Must match the constructor's layout. With 2 rows, 3 columns and 2 figures the width is 4,
    // and row 1, column 2, figure 1 is at (1 * 4 + 2) * 2 + 1 = 13. Indexes are not checked.
    return figures_[(size_t(row) * width + size_t(column)) * layout_.cells.size() + size_t(cell)];
}

QString CrosstabTable::text(int row, int column, int cell) const {
    const Figure& f = figure(row, column, cell);
    const CrosstabCell& c = layout_.cells[size_t(cell)];
    if (f.rows == 0) return {};
    // Tested before the check for no values, so a cell whose rows are all null shows a count of 0,
    // while its other figures stay blank.
    if (c.function == CrosstabCell::Count) return valueText(QVariant(f.values), data::FieldKind::Integer, c.mask);
    if (f.values == 0) return {};
    double value = f.sum;
    if (c.function == CrosstabCell::Min) value = f.least;
    if (c.function == CrosstabCell::Max) value = f.most;
    if (c.function == CrosstabCell::Avg) value = f.sum / double(f.values);
    return valueText(QVariant(value), data::FieldKind::Floating, c.mask);
}

}  // namespace ostrivan::engine
