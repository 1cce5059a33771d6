/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QVariant>

#include "data/DataSet.h"

namespace ostrivan::engine {

// A declarative test on one of the report's own values: a field of the current row or a report
// parameter, empty or not, equal to a value or not. A band with such a condition is suppressed
// where it holds. Nothing else is evaluated.
struct PrintCondition {
    enum Test { Empty, NotEmpty, Equals, NotEquals };
    enum ValueKind { Text, Number, Boolean };
    QString dataSet;    // the field's data set, empty for the band's own
    QString field;      // a field of the current row, or
    QString parameter;  // a report parameter (when `field` is empty)
    Test test = Empty;
    ValueKind valueKind = Text;
    QString value;  // Text as given, Number as plain decimal text, Boolean "true" / "false"

    // Whether the condition holds for `value` of kind `kind` (a null QVariant is empty).
    bool holds(const QVariant& value, data::FieldKind kind) const;
};

}  // namespace ostrivan::engine
