/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QAbstractNativeEventFilter>
#include <QWidget>

#include <functional>

namespace ostrivan::windows {

// Calls `gone` once when the native window of `window` is destroyed by someone other than Qt: an
// X client's XDestroyWindow (`xdotool windowclose`, a session tool cleaning up) sends Qt no close
// event, so a wait for the window to close would never end. Watches for as long as it lives; on
// platforms other than X11 it sees nothing.
class NativeWindowWatch : public QAbstractNativeEventFilter {
public:
    NativeWindowWatch(QWidget& window, std::function<void()> gone);
    ~NativeWindowWatch() override;
    NativeWindowWatch(const NativeWindowWatch&) = delete;
    NativeWindowWatch& operator=(const NativeWindowWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    bool windowGone() const { return gone_; }

private:
    quint32 window_ = 0;
    std::function<void()> onGone_;
    bool gone_ = false;
};

}  // namespace ostrivan::windows
