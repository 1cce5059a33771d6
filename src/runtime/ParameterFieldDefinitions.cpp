// SPDX-License-Identifier: Apache-2.0
#include "runtime/ParameterFieldDefinitions.h"

#include "runtime/CallLog.h"
#include "runtime/ParameterFieldDefinition.h"

namespace ostrivan::runtime {

Status ParameterFieldDefinitions::Count(int* count) {
    CallLog::record(QStringLiteral("ParameterFields.Count"));
    *count = report_->parameterCount();
    return Status::ok();
}

Status ParameterFieldDefinitions::Item(int position, Ref<ParameterFieldDefinition>* field) {
    CallLog::record(QStringLiteral("ParameterFields.Item(%1)").arg(position));
    // The range is checked here, before the shift to an index from 0: with 2 fields, position 2
    // gives index 1, while 0 and 3 fail without touching *field.
    if (position < 1 || position > report_->parameterCount())
        return Status::failed(report_->failure(QStringLiteral("没有第 %1 个参数字段(模板有 %2 个参数字段)")
                                                   .arg(position)
                                                   .arg(report_->parameterCount())));
    *field = Ref<ParameterFieldDefinition>(new ParameterFieldDefinition(report_.get(), position - 1));
    return Status::ok();
}

}  // namespace ostrivan::runtime
