/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include "runtime/Object.h"
#include "runtime/Ref.h"
#include "runtime/Report.h"
#include "runtime/Status.h"
#include "runtime/Variant.h"

namespace ostrivan::runtime {

// A table's connection properties, by name in the order they were added ("Provider",
// "Microsoft Data Link File"); a name given again replaces its value.
class ConnectionProperties : public Object {
public:
    ConnectionProperties(Report* report, int table) : report_(report), table_(table) {}
    QString kind() const override { return QStringLiteral("ConnectionProperties"); }
    Status DeleteAll();
    Status Add(const QString& name, const Variant& value);
    Status Count(int* count);
    // The value of a property by name (without regard to case); a failed status when absent.
    Status Item(const QString& name, Variant* value);

private:
    Ref<Report> report_;
    int table_;
};

}  // namespace ostrivan::runtime
