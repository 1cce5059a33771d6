// SPDX-License-Identifier: Apache-2.0
#include "entry/PrintRuns.h"

#include <utility>

#include "dispatchlist/FixSend2.h"
#include "template/kccrpinvoice.h"

namespace ostrivan {

namespace {

// The one slot that currentPrintRuns reads and ScopedPrintRuns swaps, filled with the real runs on
// first use.
PrintRuns& installedRuns() {
    static PrintRuns runs = PrintRuns::real();
    return runs;
}

}  // namespace

PrintRuns PrintRuns::real() {
    return {dispatchlist::PrintDispatchList, templ::PrintReportTemplate};
}

const PrintRuns& currentPrintRuns() {
    return installedRuns();
}

// Nested scopes must end in reverse order, since each puts back the runs it found.
ScopedPrintRuns::ScopedPrintRuns(PrintRuns runs)
    : previous_(std::exchange(installedRuns(), std::move(runs))) {}

ScopedPrintRuns::~ScopedPrintRuns() {
    installedRuns() = std::move(previous_);
}

}  // namespace ostrivan
