/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include "runtime/Object.h"
#include "runtime/Ref.h"
#include "runtime/Report.h"
#include "runtime/Status.h"

namespace ostrivan::runtime {

// How the report prints: its page count, from a generation over the current data.
class PrintingStatus : public Object {
public:
    explicit PrintingStatus(Report* report) : report_(report) {}
    QString kind() const override { return QStringLiteral("PrintingStatus"); }
    Status NumberOfPages(int* pages);

private:
    Ref<Report> report_;
};

}  // namespace ostrivan::runtime
