/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

#include <optional>

#include "app/Error.h"

namespace ostrivan::runtime {

// The result of every operation of the report runtime: success, or failure with the runtime's
// own description (naming the template and what is wrong). A failure keeps the error itself, so
// that where it happened (its JSON path, its table) reaches whoever turns it back into an error.
class [[nodiscard]] Status {
public:
    static Status ok() { return Status(); }
    static Status failed(QString description) { return Status(Error(std::move(description))); }
    static Status failed(Error error) { return Status(std::move(error)); }

    bool succeeded() const { return !error_; }
    bool isFailed() const { return error_.has_value(); }
    QString description() const { return error_ ? error_->message() : QString(); }
    // The failure (null on success).
    const Error* error() const { return error_ ? &*error_ : nullptr; }

private:
    Status() = default;
    explicit Status(Error error) : error_(std::move(error)) {}

    std::optional<Error> error_;
};

// The one way an automation method turns its body's failure into a status: the body throws
// ostrivan::Error, and `place` adds to it where it happened (the report's template).
template <class Body, class Place>
Status trapErrors(Body&& body, Place&& place) {
    try {
        body();
        return Status::ok();
    } catch (Error& e) {
        place(e);
        return Status::failed(std::move(e));
    }
}

// A failed status as the error that carries its description; callers that let errors pass on.
inline void check(const Status& status) {
    if (const Error* error = status.error()) throw *error;
}

}  // namespace ostrivan::runtime
