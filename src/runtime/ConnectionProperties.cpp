// SPDX-License-Identifier: Apache-2.0
#include "runtime/ConnectionProperties.h"

#include "runtime/CallLog.h"

namespace ostrivan::runtime {

Status ConnectionProperties::DeleteAll() {
    CallLog::record(QStringLiteral("ConnectionProperties.DeleteAll"));
    report_->deleteTableProperties(table_);
    return Status::ok();
}

Status ConnectionProperties::Add(const QString& name, const Variant& value) {
    CallLog::record(QStringLiteral("ConnectionProperties.Add(%1, %2)").arg(name, value.shown()));
    // Blanks alone count as no name and nothing is added; any other name is passed on untrimmed,
    // with its outer blanks.
    if (name.trimmed().isEmpty())
        return Status::failed(
            report_->failure(QStringLiteral("表“%1”的连接属性没有名称").arg(report_->table(table_).name)));
    report_->addTableProperty(table_, name, value);
    return Status::ok();
}

Status ConnectionProperties::Count(int* count) {
    *count = int(report_->tableProperties(table_).size());
    return Status::ok();
}

Status ConnectionProperties::Item(const QString& name, Variant* value) {
    // A linear search that ignores case, so "provider" finds "Provider"; when nothing matches,
    // *value is left as it was.
    for (const Report::Property& p : report_->tableProperties(table_))
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
            *value = p.value;
            return Status::ok();
        }
    return Status::failed(
        report_->failure(QStringLiteral("表“%1”没有连接属性“%2”").arg(report_->table(table_).name, name)));
}

}  // namespace ostrivan::runtime
