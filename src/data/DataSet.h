/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QVariant>

namespace ostrivan::data {

// What a column holds, as far as printing cares: masks format numbers, not text.
enum class FieldKind { Text, Integer, Decimal, Floating, DateTime, Other };

// Rows held in memory, walked by the report engine: first / next / end of rows.
// Values of the current row: a null QVariant for NULL and for a set without rows.
// Integer values are qlonglong, Floating double, DateTime QDateTime, Text QString; Decimal
// values are QString holding the exact decimal text ("1234.56"), never a rounded double.
class DataSet {
public:
    virtual ~DataSet() = default;
    virtual int rowCount() const = 0;
    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;
    // Column by name without regard to case, the first of two equal names winning; -1 if none.
    virtual int fieldIndex(const QString& name) const = 0;
    virtual int fieldCount() const = 0;
    virtual QString fieldName(int index) const = 0;
    virtual FieldKind fieldKind(int index) const = 0;
    virtual QVariant fieldValue(int index) const = 0;
};

}  // namespace ostrivan::data
