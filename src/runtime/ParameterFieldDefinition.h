/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include "runtime/Object.h"
#include "runtime/Ref.h"
#include "runtime/Report.h"
#include "runtime/Status.h"
#include "runtime/Variant.h"

namespace ostrivan::runtime {

// One parameter field: its name and kind from the template, and the current value the tables
// select their rows by (bound as a value, never written into SQL).
class ParameterFieldDefinition : public Object {
public:
    ParameterFieldDefinition(Report* report, int index) : report_(report), index_(index) {}
    QString kind() const override { return QStringLiteral("ParameterFieldDefinition"); }
    Status Name(QString* name);
    // The value type SetCurrentValue takes for this field: 7 number, 10 date, 12 text.
    Status ValueType(int* valueType);
    // `valueType` 7 with a 32-bit integer for a number field, 12 with text for a text field,
    // 10 with text yyyy-MM-dd for a date field.
    Status SetCurrentValue(const Variant& value, const Variant& valueType);

private:
    Ref<Report> report_;
    int index_;
};

}  // namespace ostrivan::runtime
