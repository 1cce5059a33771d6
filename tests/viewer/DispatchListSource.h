/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

#include <functional>
#include <vector>

#include "dispatchlist/TFormFixAssignList.h"
#include "runtime/viewer/ViewerSource.h"

namespace ostrivan::test {

// A report for the viewer made of the built-in dispatch list over the demo database: each
// generation reads the order afresh. Its groups: blocks of ten workers (level 0, "第 N 组"),
// each worker within them (level 1, the worker's name); a row filter leaves the other workers
// out. Printing sends the chosen pages of a new generation to the CUPS destination.
class DispatchListSource : public viewer::ViewerSource {
public:
    explicit DispatchListSource(QString maintainId);

    engine::Document generate(const QPaintDevice& metrics, const viewer::ViewRequest& request) override;
    void print(int copies, bool collated, int firstPage, int lastPage) override;
    QString title() const override;
    const engine::Report* layout() const override { return form_.QuickRep1.get(); }

    struct PrintCall {
        int copies, first, last;
        bool collated;
        int jobId;
    };
    std::vector<PrintCall> printed;
    int generations = 0;
    // Called as each page starts, after the viewer's own callback (tests act from here).
    std::function<void(int page)> onPage;
    // Thrown by the next generations when set.
    QString failWith;

private:
    QString id_;
    dispatchlist::TFormFixAssignList form_;
};

}  // namespace ostrivan::test
