/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace ostrivan::data {
class DataSet;
}

namespace ostrivan::engine {

// One axis of a crosstab: the field whose values (through the mask) make its rows or columns,
// the field shown for each value (none: the value itself), the heading and the width of a column
// (for rows, of the row headings).
struct CrosstabAxis {
    QString field;
    QString label;
    QString mask;
    QString title;
    int width = 0;
};

// One figure of each cell: a function over a field of the rows that fall in it.
struct CrosstabCell {
    enum Function { Sum, Count, Min, Max, Avg };
    Function function = Sum;
    QString field;  // count without a field counts rows
    QString mask;
    QString title;  // shown beside each line of figures when the rows have a column for it
};

// What a crosstab band shows (docs/layout-format.md, "Crosstab").
struct CrosstabLayout {
    CrosstabAxis rows, columns;
    int titleWidth = 0;  // the column of the cells' titles beside the row headings; 0: none
    std::vector<CrosstabCell> cells;
    bool totals = true;  // a total column at the right, a total line at the bottom
    QString totalTitle = QStringLiteral("合计");
};

// The figures of a crosstab over all rows of a data set: row and column values in their order
// (numbers by value when every value is one, else by their text), each cell's figures as the
// masks show them, with the totals of each row, each column and all. Made once per printing.
class CrosstabTable {
public:
    // Reads `rows` from its first row to the end. A field the data set lacks, or a figure of
    // text to add up, is an Error naming `user` (the report and the band).
    CrosstabTable(const CrosstabLayout& crosstab, data::DataSet& rows, const QString& user);

    int rowCount() const { return int(rowKeys_.size()); }
    int columnCount() const { return int(columnKeys_.size()); }
    const QString& rowLabel(int row) const { return rowLabels_[size_t(row)]; }
    const QString& columnLabel(int column) const { return columnLabels_[size_t(column)]; }
    // The text of figure `cell` of a cell; `row` rowCount() is the total line, `column`
    // columnCount() the total column. "" where no row falls in it (or only NULL values).
    QString text(int row, int column, int cell) const;

private:
    struct Figure {
        double sum = 0, least = 0, most = 0;
        long long values = 0, rows = 0;
    };
    const Figure& figure(int row, int column, int cell) const;

    const CrosstabLayout& layout_;
    std::vector<QString> rowKeys_, columnKeys_, rowLabels_, columnLabels_;
    std::vector<Figure> figures_;  // (rows + 1) x (columns + 1) x cells
};

}  // namespace ostrivan::engine
