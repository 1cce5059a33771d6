// SPDX-License-Identifier: Apache-2.0
#include "runtime/Database.h"

#include "runtime/CallLog.h"
#include "runtime/DatabaseTables.h"

namespace ostrivan::runtime {

Status Database::Tables(Ref<DatabaseTables>* tables) {
    CallLog::record(QStringLiteral("Database.Tables"));
    *tables = Ref<DatabaseTables>(new DatabaseTables(report_.get()));
    return Status::ok();
}

}  // namespace ostrivan::runtime
