// SPDX-License-Identifier: Apache-2.0
#include "runtime/DatabaseTables.h"

#include "runtime/CallLog.h"
#include "runtime/DatabaseTable.h"

namespace ostrivan::runtime {

Status DatabaseTables::Count(int* count) {
    CallLog::record(QStringLiteral("Tables.Count"));
    *count = report_->tableCount();
    return Status::ok();
}

Status DatabaseTables::Item(int position, Ref<DatabaseTable>* table) {
    CallLog::record(QStringLiteral("Tables.Item(%1)").arg(position));
    // With 3 tables, positions 1 to 3 become indexes 0 to 2; 0 and 4 fail and leave *table unset.
    if (position < 1 || position > report_->tableCount())
        return Status::failed(report_->failure(
            QStringLiteral("没有第 %1 个表(模板有 %2 个表)").arg(position).arg(report_->tableCount())));
    *table = Ref<DatabaseTable>(new DatabaseTable(report_.get(), position - 1));
    return Status::ok();
}

}  // namespace ostrivan::runtime
