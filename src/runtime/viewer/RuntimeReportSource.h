/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include "runtime/Ref.h"
#include "runtime/viewer/ViewerSource.h"

namespace ostrivan::runtime {
class Report;
}

namespace ostrivan::viewer {

// A report object of the runtime as the viewer shows it: a generation over freshly read data,
// printing through its PrintOut on the printer its PrinterSetup chose. Holds a reference on it.
class RuntimeReportSource : public ViewerSource {
public:
    explicit RuntimeReportSource(runtime::Report* report);
    ~RuntimeReportSource() override;

    engine::Document generate(const QPaintDevice& metrics, const ViewRequest& request) override;
    void print(int copies, bool collated, int firstPage, int lastPage) override;
    QString title() const override;
    const engine::Report* layout() const override;

    runtime::Report* report() const { return report_.get(); }

private:
    runtime::Ref<runtime::Report> report_;
};

}  // namespace ostrivan::viewer
