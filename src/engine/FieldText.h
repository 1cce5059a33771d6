#pragma once

#include <QHash>
#include <QString>

#include "data/DataSet.h"

namespace ostrivan::engine {

// The text a data field prints for the current row: text fields print their text; with a mask
// a number is formatted by it ("0.00"; an empty number gives 0.00) and a date-time through it;
// without a mask the plain display text. A missing field or an unconvertible value gives "".
// `formatted`, when given, keeps masked numbers already formatted (rows repeat their figures).
QString fieldText(const data::DataSet* dataSet, int fieldIndex, const QString& mask,
                  QHash<std::pair<QString, QString>, QString>* formatted = nullptr);

// A decimal number (exact text such as "-12.345") formatted with a numeric mask, rounding half
// away from zero on the digits themselves; empty when the text is not a number.
QString formatDecimal(const QString& decimalText, const QString& mask);

// Plain general number text: no thousands separators, no trailing zeros; "" if not a number.
QString plainDecimal(const QString& decimalText);

}  // namespace ostrivan::engine
