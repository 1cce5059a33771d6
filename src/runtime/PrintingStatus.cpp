// SPDX-License-Identifier: Apache-2.0
#include "runtime/PrintingStatus.h"

#include "runtime/CallLog.h"

namespace ostrivan::runtime {

// Logs the automation call and leaves the count to the report, which generates pages when none are
// kept.
Status PrintingStatus::NumberOfPages(int* pages) {
    CallLog::record(QStringLiteral("PrintingStatus.NumberOfPages"));
    return report_->pageCount(pages);
}

}  // namespace ostrivan::runtime
