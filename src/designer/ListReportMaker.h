/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QJsonObject>
#include <QString>

#include <vector>

#include "designer/DataColumn.h"

namespace ostrivan::designer {

// What a list report is made from: a table of the database or a SELECT written by hand, the
// columns picked (in the order they print) and, optionally, the column the rows are grouped by.
struct ListReportChoice {
    QString table;  // a table or view of the database; empty: `sql`
    QString sql;    // a SELECT; each "?" takes parameter field 1 (the work-order id)
    int marks = 0;  // the "?" marks of `sql`
    std::vector<DataColumn> columns;
    QString groupBy;  // one of `columns`' names, or empty
    QString title;    // the report's name and heading; empty: the table's name
};

// A list report template made from a choice: parameter field 1 (MaintainId, as the host gives it),
// the one table, and a layout on A4 in the report's font (宋体 10 pt) of
//   page header: the title, the columns' labels and a rule under them;
//   group header (grouped): the group's column and value; its footer: the numeric columns'
//   subtotals under their columns (totals over the group; not of the group's column nor of an
//   identifier, "id" or "…_id") and the rows counted;
//   detail: one field per column, each as wide as its label and widest value measured in the
//   font (ColumnWidths), a date and time in a mask, numbers on the right, a text wider than its
//   box growing to more lines;
//   summary: the numeric columns' totals over the report;
//   page footer: "第 N 页 共 M 页" ({@PageNumber}, {@PageCount}).
// Columns wider together than the page turn the page on its side (A4 landscape); wider than that,
// the widest are narrowed to one width, what no longer fits in one line growing to more lines.
class ListReportMaker {
public:
    static QJsonObject make(const ListReportChoice& choice);
};

}  // namespace ostrivan::designer
