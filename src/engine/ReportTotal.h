/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

#include <memory>

#include "engine/expression/Expression.h"

namespace ostrivan::engine {

class Band;

// A total the layout declares (report.totals): a sum, count, minimum, maximum or average of an
// expression over the master rows of the report, of each page or of each group. Read as
// #name; in a band before its scope ends it is the running total up to the current row.
struct ReportTotal {
    enum Function { Sum, Count, Min, Max, Avg };
    enum Over { WholeReport, EachPage, EachGroup };
    QString name;
    Function function = Sum;
    std::shared_ptr<Expression> value;  // Count without one counts rows
    std::shared_ptr<Expression> when;   // only rows where it holds; none: every row
    Over over = WholeReport;
    QString groupName;                  // EachGroup: the group header band's name
    Band* group = nullptr;              // EachGroup: that band
    ValueType type = ValueType::Number; // the total's type (min / max take their value's)
};

// Where an expression of a layout stands: its JSON path, the band whose data set its bare field
// names read (none: the master's), and the type its place needs (Boolean for a condition: a
// printIf, a style's if, a total's when; Number for a sum's or an average's value; Any for a
// shown value). A check against the real data goes through these.
struct ExpressionUse {
    std::shared_ptr<Expression> expression;
    const Band* band = nullptr;
    QString path;
    ValueType wanted = ValueType::Any;
};

}  // namespace ostrivan::engine
