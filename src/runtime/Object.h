/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

namespace ostrivan::runtime {

// Base of the runtime's objects: reference counted, as their holders share them; the object is
// freed when the last holder lets go. Counts are plain: runtime objects live on one thread.
class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void addRef() { ++refs_; }
    void release();
    int refCount() const { return refs_; }
    // The object's kind as the call log names it ("Report", "DatabaseTable").
    virtual QString kind() const = 0;

protected:
    Object() = default;
    virtual ~Object() = default;

private:
    int refs_ = 0;
};

}  // namespace ostrivan::runtime
