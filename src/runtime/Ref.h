/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <utility>

namespace ostrivan::runtime {

// Holds one reference on a runtime object for its lifetime.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* object) : p_(object) {
        if (p_) p_->addRef();
    }
    Ref(const Ref& other) : Ref(other.p_) {}
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& other) : Ref(other.get()) {}
    ~Ref() { reset(); }
    Ref& operator=(Ref other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    // Lets go of the reference now (the object goes when this was the last one).
    void reset() {
        if (T* p = std::exchange(p_, nullptr)) p->release();
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

}  // namespace ostrivan::runtime
