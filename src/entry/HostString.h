/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <string_view>

namespace ostrivan {

// One argument in the host's reference-counted string form (see include/ostrivan.h), held for
// the length of a call: the constructor takes a reference, the destructor gives it back. Null
// is the empty string; a negative count marks a constant, which is neither counted nor written.
class HostString {
public:
    explicit HostString(const char* text) noexcept;
    ~HostString();
    HostString(const HostString&) = delete;
    HostString& operator=(const HostString&) = delete;

    // The GBK bytes, as many as the length field says. Throws ostrivan::Error for a negative
    // length, naming `argument`.
    std::string_view bytes(const char* argument) const;
    // The text decoded from GBK.
    QString text(const char* argument) const;

private:
    const char* text_;
    bool counted_;
};

}  // namespace ostrivan
