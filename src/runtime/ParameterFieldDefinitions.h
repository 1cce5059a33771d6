/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include "runtime/Object.h"
#include "runtime/Ref.h"
#include "runtime/Report.h"
#include "runtime/Status.h"

namespace ostrivan::runtime {

class ParameterFieldDefinition;

// The parameter fields of a report, by position from 1 in the order of the template.
class ParameterFieldDefinitions : public Object {
public:
    explicit ParameterFieldDefinitions(Report* report) : report_(report) {}
    QString kind() const override { return QStringLiteral("ParameterFieldDefinitions"); }
    Status Count(int* count);
    Status Item(int position, Ref<ParameterFieldDefinition>* field);

private:
    Ref<Report> report_;
};

}  // namespace ostrivan::runtime
