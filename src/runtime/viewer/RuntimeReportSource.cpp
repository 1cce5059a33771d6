#include "runtime/viewer/RuntimeReportSource.h"

#include <QFileInfo>

#include "engine/Generation.h"
#include "runtime/Report.h"
#include "runtime/Status.h"
#include "runtime/Variant.h"

namespace ostrivan::viewer {

RuntimeReportSource::RuntimeReportSource(runtime::Report* report) : report_(report) {}

RuntimeReportSource::~RuntimeReportSource() = default;

engine::Document RuntimeReportSource::generate(const QPaintDevice& metrics, const ViewRequest& request) {
    engine::GenerateOptions options;
    options.onPage = request.onPage;
    options.onLaidOut = request.onLaidOut;
    options.masterRowFilter = request.masterRowFilter;
    return report_->generate(metrics, options, request.onRowsRead);
}

void RuntimeReportSource::print(int copies, bool collated, int firstPage, int lastPage) {
    // The same path as the run's own printing: no dialog here, the viewer asked already.
    runtime::check(report_->PrintOut(runtime::Variant(false), runtime::Variant(std::int32_t(copies)),
                                     runtime::Variant(collated), runtime::Variant(std::int32_t(firstPage)),
                                     runtime::Variant(std::int32_t(lastPage))));
}

QString RuntimeReportSource::title() const {
    return QFileInfo(report_->templatePath()).completeBaseName();
}

}  // namespace ostrivan::viewer
