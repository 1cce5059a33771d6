/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

#include <unordered_map>
#include <utility>

#include "app/QtKeyHash.h"
#include "data/DataSet.h"

namespace ostrivan::engine {

// Masked numbers already formatted, by mask and digits.
using FormattedNumbers = std::unordered_map<std::pair<QString, QString>, QString, QtKeyHash>;

// The text a data field prints for the current row: text fields print their text; with a mask
// a number is formatted by it ("0.00"; an empty number gives 0.00) and a date-time through it;
// without a mask the plain display text. A missing field or an unconvertible value gives "".
// `formatted`, when given, keeps masked numbers already formatted (rows repeat their figures).
QString fieldText(const data::DataSet* dataSet, int fieldIndex, const QString& mask,
                  FormattedNumbers* formatted = nullptr);

// The same for a value of the given kind (a parameter's, or a field's already read).
QString valueText(const QVariant& value, data::FieldKind kind, const QString& mask,
                  FormattedNumbers* formatted = nullptr);

// The kind of a value by its type: numbers, date-times (QDate too), text; anything else Other.
data::FieldKind valueKind(const QVariant& value);

// A date-time mask in the layouts' notation ("yyyy-mm-dd hh:nn"; "mm" after an hour and "nn" are
// minutes, "MM" is always the month) as a Qt date-time format.
QString dateTimeFormat(const QString& mask);

// A decimal number (exact text such as "-12.345") formatted with a numeric mask, rounding half
// away from zero on the digits themselves; empty when the text is not a number.
QString formatDecimal(const QString& decimalText, const QString& mask);

// Plain general number text: no thousands separators, no trailing zeros; "" if not a number.
QString plainDecimal(const QString& decimalText);

}  // namespace ostrivan::engine
