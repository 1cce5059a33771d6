/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include "runtime/Object.h"
#include "runtime/Ref.h"
#include "runtime/Report.h"
#include "runtime/Status.h"

namespace ostrivan::runtime {

class DatabaseTables;

// A report's database: the way to its tables. Holds its report.
class Database : public Object {
public:
    explicit Database(Report* report) : report_(report) {}
    QString kind() const override { return QStringLiteral("Database"); }
    Status Tables(Ref<DatabaseTables>* tables);

private:
    Ref<Report> report_;
};

}  // namespace ostrivan::runtime
