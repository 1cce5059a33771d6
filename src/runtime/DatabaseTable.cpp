// SPDX-License-Identifier: Apache-2.0
#include "runtime/DatabaseTable.h"

#include "runtime/CallLog.h"
#include "runtime/ConnectionProperties.h"

namespace ostrivan::runtime {

Status DatabaseTable::Name(QString* name) {
    CallLog::record(QStringLiteral("Table.Name"));
    *name = report_->table(index_).name;
    return Status::ok();
}

Status DatabaseTable::Location(QString* location) {
    CallLog::record(QStringLiteral("Table.Location"));
    *location = report_->tableLocation(index_);
    return Status::ok();
}

Status DatabaseTable::SetLocation(const QString& location) {
    CallLog::record(QStringLiteral("Table.Location=“%1”").arg(location));
    // Checked before the location is stored, so a refused call leaves the table as it was.
    if (report_->table(index_).isCommand())
        return Status::failed(report_->failure(
            QStringLiteral("表“%1”是命令表,它用自己的 SQL 读取,没有位置").arg(report_->table(index_).name)));
    report_->setTableLocation(index_, location);
    return Status::ok();
}

// Within this class the plain name ConnectionProperties means this method, so the type has to be
// written with runtime:: in front.
Status DatabaseTable::ConnectionProperties(Ref<runtime::ConnectionProperties>* properties) {
    CallLog::record(QStringLiteral("Table.ConnectionProperties"));
    *properties =
        Ref<runtime::ConnectionProperties>(new runtime::ConnectionProperties(report_.get(), index_));
    return Status::ok();
}

}  // namespace ostrivan::runtime
