/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

namespace ostrivan {

// Whose code runs on this thread: the library's own work, or the host's, which runs inside the
// event loops the library turns while it waits (a preview, a message box, a progress window).
// During a call, Qt's messages of the library's own doing are not printed (src/entry); the host's
// pass on unchanged. Outside any scope it is the host's code.
bool libraryCodeRunning();

// The library's own work, from here to the end of the scope.
class LibraryCodeScope {
public:
    LibraryCodeScope();
    ~LibraryCodeScope();
    LibraryCodeScope(const LibraryCodeScope&) = delete;
    LibraryCodeScope& operator=(const LibraryCodeScope&) = delete;

private:
    bool previous_;
};

// An event loop of the library's, in which the host's own code may run.
class HostCodeScope {
public:
    HostCodeScope();
    ~HostCodeScope();
    HostCodeScope(const HostCodeScope&) = delete;
    HostCodeScope& operator=(const HostCodeScope&) = delete;

private:
    bool previous_;
};

}  // namespace ostrivan
