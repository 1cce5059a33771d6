/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

namespace ostrivan {

// Hands the memory the process has freed back to the system (the C library keeps freed heap
// memory for later allocations): after a preview of a long report has closed, the host holds
// again about what it held before it opened.
void returnFreedMemory() noexcept;

// Returns freed memory as it goes out of scope, when `active`: the end of a call that previewed,
// however it ends.
class FreedMemoryReturn {
public:
    explicit FreedMemoryReturn(bool active) : active_(active) {}
    ~FreedMemoryReturn() {
        if (active_) returnFreedMemory();
    }
    FreedMemoryReturn(const FreedMemoryReturn&) = delete;
    FreedMemoryReturn& operator=(const FreedMemoryReturn&) = delete;

private:
    bool active_;
};

}  // namespace ostrivan
