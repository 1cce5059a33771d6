/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QVariant>

#include "data/DataSet.h"
#include "engine/expression/Expression.h"

namespace ostrivan::engine {

// Where a running expression reads the report's values: by the slots the checker gave its names.
class ExpressionContext {
public:
    virtual ~ExpressionContext() = default;
    virtual Value field(int slot) const = 0;
    virtual Value parameter(int slot) const = 0;
    virtual Value total(int slot) const = 0;
    virtual Value special(Special which) const = 0;
    // A decimal text through a numeric mask (FieldText.h's formatDecimal); a context may keep the
    // results, as rows repeat their figures.
    virtual QString formatNumber(const QString& decimal, const QString& mask) const;
};

// Evaluates a checked expression. NULL flows through arithmetic and functions (a division by
// zero is NULL too), joins as "", and makes a comparison false. A value whose type was known
// only at run time and does not fit (a text that is no number) is an ostrivan::Error naming
// the character.
Value evaluate(const Expression& expression, const ExpressionContext& context);

// A field's or a parameter's value as the language sees it: numbers (Decimal text too) as
// numbers, date-times and dates as dates, texts as texts, NULL as NULL.
Value valueOf(const QVariant& value, data::FieldKind kind);

// The plain text of a value, as "&" joins it and a text shows it: numbers with at most 15
// significant digits and no exponent (0.1 + 0.2 is 0.3), dates yyyy-MM-dd (with the time when it
// is not midnight), true / false, NULL "".
QString plainText(const Value& value);

// Whether a number's 15 significant digits are all of it where its whole part needs them (always
// below 1e15): a figure of 16 digits or more would be shown, or computed on, rounded.
bool fitsFifteenDigits(double v);

// The type a data set's field kind has in expressions.
ValueType typeOfField(data::FieldKind kind);

}  // namespace ostrivan::engine
