/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include "runtime/Object.h"
#include "runtime/Ref.h"
#include "runtime/Report.h"
#include "runtime/Status.h"

namespace ostrivan::runtime {

class ConnectionProperties;

// One table of a report: its name in the template, the table or view it reads (Location), and
// the connection properties that say which database that is.
class DatabaseTable : public Object {
public:
    DatabaseTable(Report* report, int index) : report_(report), index_(index) {}
    QString kind() const override { return QStringLiteral("DatabaseTable"); }
    Status Name(QString* name);
    Status Location(QString* location);
    Status SetLocation(const QString& location);
    Status ConnectionProperties(Ref<runtime::ConnectionProperties>* properties);

private:
    Ref<Report> report_;
    int index_;
};

}  // namespace ostrivan::runtime
