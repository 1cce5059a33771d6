/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include "app/RunningCode.h"

namespace ostrivan {

// Held for the whole of one call of the export. Qt's own messages of the library's doing (a failed
// ODBC statement's "QODBCResult::exec: Unable to execute statement", the application object's
// "QStandardPaths: XDG_RUNTIME_DIR not set") are not printed: the library's errors already carry
// what matters, and the host's standard error is not ours to fill. Everything else (other threads,
// the host's own code in the event loops the library turns) goes on, unchanged, to the handler
// that was there before, which is put back when the last call ends. Fatal messages always pass.
class QtMessageFilter {
public:
    QtMessageFilter();
    ~QtMessageFilter();
    QtMessageFilter(const QtMessageFilter&) = delete;
    QtMessageFilter& operator=(const QtMessageFilter&) = delete;

private:
    LibraryCodeScope library_;
};

}  // namespace ostrivan
