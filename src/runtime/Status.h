#pragma once

#include <QString>

#include "app/Error.h"

namespace ostrivan::runtime {

// The result of every operation of the report runtime: success, or failure with the runtime's
// own description (naming the template and what is wrong).
class [[nodiscard]] Status {
public:
    static Status ok() { return Status(); }
    static Status failed(QString description) { return Status(std::move(description), true); }

    bool succeeded() const { return !failed_; }
    bool isFailed() const { return failed_; }
    const QString& description() const { return description_; }

private:
    Status() = default;
    Status(QString description, bool failed) : description_(std::move(description)), failed_(failed) {}

    QString description_;
    bool failed_ = false;
};

// The one way an automation method turns its body's failure into a status: the body throws
// ostrivan::Error, and `describe` makes the status's description of its message.
template <class Body, class Describe>
Status trapErrors(Body&& body, Describe&& describe) {
    try {
        body();
        return Status::ok();
    } catch (const Error& e) {
        return Status::failed(describe(e.message()));
    }
}

// A failed status as the error that carries its description; callers that let errors pass on.
inline void check(const Status& status) {
    if (status.isFailed()) throw Error(status.description());
}

}  // namespace ostrivan::runtime
