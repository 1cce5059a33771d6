/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

namespace ostrivan {

// A system library opened on first use instead of at load time, so that a run which never needs
// it (a print to a PDF file never talks to CUPS) does not pay for loading it and all it links.
// Once opened it stays loaded for the rest of the process.
class SharedLibrary {
public:
    // Opens `soname` (e.g. "libcups.so.2"); `what` names it in messages ("CUPS 库"). Throws
    // ostrivan::Error "无法载入 <what> <soname>:<reason>" when it cannot be loaded.
    SharedLibrary(const char* soname, const QString& what);

    // Sets `function` to the library's function `name`; throws the same error naming the function
    // when the library lacks it.
    template <typename Function>
    void resolve(Function*& function, const char* name) const {
        function = reinterpret_cast<Function*>(symbol(name));
    }

private:
    void* symbol(const char* name) const;

    void* handle_ = nullptr;
    const char* soname_;
    QString what_;
};

}  // namespace ostrivan
