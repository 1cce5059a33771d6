/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

#include "runtime/Object.h"
#include "runtime/Ref.h"
#include "runtime/Status.h"

namespace ostrivan::runtime {

class Report;

// The runtime's application object. One alive in the process is "running": connecting attaches
// to it; else a new one is made (and is running until its last holder lets go).
class Application : public Object {
public:
    // The running application object, else a new one.
    static Ref<Application> runningOrNew();
    // The one alive now, or nullptr.
    static Application* running();

    QString kind() const override { return QStringLiteral("Application"); }
    // Opens the template file at `path` into a new report object.
    Status OpenReport(const QString& path, Ref<Report>* report);

private:
    Application();
    ~Application() override;
};

}  // namespace ostrivan::runtime
