/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include "runtime/Application.h"
#include "runtime/Ref.h"

namespace ostrivan::runtime {

// A holder's connection to the runtime's application object: not connected until first used,
// then attached to the running application object or to a new one. Letting go of it (or
// destroying it) releases the connection.
class ApplicationConnection {
public:
    ApplicationConnection() = default;
    ApplicationConnection(const ApplicationConnection&) = delete;
    ApplicationConnection& operator=(const ApplicationConnection&) = delete;

    Application& application() {
        if (!app_) app_ = Application::runningOrNew();
        return *app_;
    }
    Application* operator->() { return &application(); }
    bool connected() const { return bool(app_); }
    void disconnect() { app_.reset(); }

private:
    Ref<Application> app_;
};

}  // namespace ostrivan::runtime
