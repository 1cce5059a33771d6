/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <functional>

namespace ostrivan {

// The two print runs that the export hands a work order to. They default to the real runs;
// tests put recorders in their place with ScopedPrintRuns.
struct PrintRuns {
    std::function<void(const QString& MaintainId, bool DirectPrint)> dispatchList;
    std::function<void(const QString& MaintainId, const QString& ReportName, bool DirectPrint,
                       const QString& DataLinkFile)>
        reportTemplate;

    static PrintRuns real();
};

// The runs the export calls now.
const PrintRuns& currentPrintRuns();

// Puts other runs in place for one scope and restores the previous ones afterwards.
class ScopedPrintRuns {
public:
    explicit ScopedPrintRuns(PrintRuns runs);
    ~ScopedPrintRuns();
    ScopedPrintRuns(const ScopedPrintRuns&) = delete;
    ScopedPrintRuns& operator=(const ScopedPrintRuns&) = delete;

private:
    PrintRuns previous_;
};

}  // namespace ostrivan
