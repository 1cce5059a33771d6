/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include "runtime/Object.h"
#include "runtime/Ref.h"
#include "runtime/Report.h"
#include "runtime/Status.h"

namespace ostrivan::runtime {

class DatabaseTable;

// The tables of a report, by position from 1 in the order of the template.
class DatabaseTables : public Object {
public:
    explicit DatabaseTables(Report* report) : report_(report) {}
    QString kind() const override { return QStringLiteral("DatabaseTables"); }
    Status Count(int* count);
    Status Item(int position, Ref<DatabaseTable>* table);

private:
    Ref<Report> report_;
};

}  // namespace ostrivan::runtime
