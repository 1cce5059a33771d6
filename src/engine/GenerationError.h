/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <memory>

#include "app/Error.h"
#include "engine/Document.h"

namespace ostrivan::engine {

// A generation ended by an error: the message of the error, and the pages laid out until then
// as a finished document (printing sends them before passing the error on).
class GenerationError : public Error {
public:
    GenerationError(const QString& message, Document partial)
        : Error(message), partial_(std::make_shared<Document>(std::move(partial))) {}
    // The error as it is, with where it happened.
    GenerationError(const Error& error, Document partial)
        : Error(error), partial_(std::make_shared<Document>(std::move(partial))) {}
    const Document& document() const { return *partial_; }

private:
    std::shared_ptr<const Document> partial_;
};

}  // namespace ostrivan::engine
