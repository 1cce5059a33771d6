// SPDX-License-Identifier: Apache-2.0
#include "data/QueryCancel.h"

#include "app/Error.h"

namespace ostrivan::data {

namespace {

thread_local QueryCancel* currentCancel = nullptr;

}  // namespace

QueryCancel::Scope::Scope(QueryCancel& cancel) : previous_(currentCancel) {
    // The previous stop is kept, so scopes nest; they must end in reverse order, on the thread
    // that made them.
    currentCancel = &cancel;
}

QueryCancel::Scope::~Scope() {
    currentCancel = previous_;
}

QueryCancel::Stopper::Stopper(QueryCancel* cancel, std::function<void()> stop) : cancel_(cancel) {
    if (!cancel_) return;
    const std::lock_guard<std::mutex> hold(cancel_->mutex_);
    cancel_->stop_ = std::move(stop);
}

QueryCancel::Stopper::~Stopper() {
    if (!cancel_) return;
    // Waits for a stop that is running, so once this returns its captures can be freed.
    const std::lock_guard<std::mutex> hold(cancel_->mutex_);
    cancel_->stop_ = nullptr;
}

void QueryCancel::cancel() {
    // The flag is set before stop_ is looked at: a Stopper installed too late to be called still
    // finds cancelled() true. The stop must not make or end a Stopper on this object, as the mutex
    // is not recursive.
    cancelled_.store(true);
    // Under the lock: the statement's owner cannot free what the stop uses meanwhile.
    const std::lock_guard<std::mutex> hold(mutex_);
    if (stop_) stop_();
}

QueryCancel* QueryCancel::current() {
    return currentCancel;
}

void QueryCancel::throwIfCancelled() {
    if (currentCancel && currentCancel->cancelled()) throw Error(message());
}

QString QueryCancel::message() {
    return QStringLiteral("已取消读取数据库");
}

}  // namespace ostrivan::data
