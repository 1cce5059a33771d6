/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QVariant>

namespace ostrivan::data {

// Exact decimals as the layer keeps them: text without a '+', leading zeros, trailing fraction
// zeros or "-0" ("1234.5", "-0.25", "7").
bool isNormalDecimal(const QString& text);
QString normalDecimal(const QString& text);

// PostgreSQL's money in the C locale's form ("-$1,234.56") as the decimal text "-1234.56"; NULL
// stays NULL.
QVariant moneyValue(const QVariant& value);

}  // namespace ostrivan::data
