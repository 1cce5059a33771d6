// SPDX-License-Identifier: Apache-2.0
#include "runtime/ParameterFieldDefinition.h"

#include "runtime/CallLog.h"

namespace ostrivan::runtime {

Status ParameterFieldDefinition::Name(QString* name) {
    *name = report_->parameter(index_).name;
    return Status::ok();
}

Status ParameterFieldDefinition::ValueType(int* valueType) {
    switch (report_->parameter(index_).kind) {
        case templatefile::TemplateParameter::Kind::Number:
            *valueType = Report::NumberValue;
            break;
        case templatefile::TemplateParameter::Kind::Date:
            *valueType = Report::DateValue;
            break;
        case templatefile::TemplateParameter::Kind::Text:
            *valueType = Report::TextValue;
            break;
    }
    return Status::ok();
}

Status ParameterFieldDefinition::SetCurrentValue(const Variant& value, const Variant& valueType) {
    // Logged before the report decides, so a refused value appears in the log too.
    CallLog::record(
        QStringLiteral("ParameterField.SetCurrentValue(%1, %2)").arg(value.shown(), valueType.shown()));
    return report_->setParameterValue(index_, value, valueType);
}

}  // namespace ostrivan::runtime
