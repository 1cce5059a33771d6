// SPDX-License-Identifier: Apache-2.0
#include "runtime/viewer/RuntimeReportSource.h"

#include <QFileInfo>

#include "engine/Generation.h"
#include "runtime/CallLog.h"
#include "runtime/Report.h"

namespace ostrivan::viewer {

// Adapts a runtime report to the interface the viewer works against. Each generation copies the
// view's callbacks and row filter into engine options and runs them through the held report, and
// printing and naming go to that same object.
RuntimeReportSource::RuntimeReportSource(runtime::Report* report) : report_(report) {}

RuntimeReportSource::~RuntimeReportSource() = default;

engine::Document RuntimeReportSource::generate(const QPaintDevice& metrics, const ViewRequest& request) {
    engine::GenerateOptions options;
    options.onPage = request.onPage;
    options.onLaidOut = request.onLaidOut;
    options.masterRowFilter = request.masterRowFilter;
    if (request.store) engine::keepPagesIn(*request.store, options);
    return report_->generate(metrics, options, request.onRowsRead);
}

void RuntimeReportSource::print(int copies, bool collated, int firstPage, int lastPage) {
    // The same core as the run's own printing: no dialog here, the viewer asked already.
    runtime::CallLog::record(QStringLiteral("Report.print(false, %1, %2, %3, %4)")
                                 .arg(copies)
                                 .arg(collated ? QStringLiteral("true") : QStringLiteral("false"))
                                 .arg(firstPage)
                                 .arg(lastPage));
    // The last flag tells the report to run to its end: pages 3 to 5 pass 3, 5 and false, while 3
    // with a last page of 0 passes 3, 0 and true.
    report_->print({false, copies, collated, firstPage, lastPage, lastPage <= 0});
}

const engine::Report* RuntimeReportSource::layout() const {
    return &report_->engineReport();
}

QString RuntimeReportSource::title() const {
    // Only the last suffix goes, so a.b.rpt is named a.b.
    return QFileInfo(report_->templatePath()).completeBaseName();
}

}  // namespace ostrivan::viewer
