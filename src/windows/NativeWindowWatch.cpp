// SPDX-License-Identifier: Apache-2.0
#include "windows/NativeWindowWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace ostrivan::windows {

namespace {

// The X11 protocol's DestroyNotify event as the xcb platform hands it over (xcb_destroy_notify_event_t).
struct XDestroyNotify {
    quint8 responseType;
    quint8 pad;
    quint16 sequence;
    quint32 event;
    quint32 window;
};
constexpr quint8 kDestroyNotify = 17;

}  // namespace

NativeWindowWatch::NativeWindowWatch(QWidget& window, std::function<void()> gone) : onGone_(std::move(gone)) {
    if (QGuiApplication::platformName() != u"xcb") return;
    window_ = quint32(window.winId());
    QCoreApplication::instance()->installNativeEventFilter(this);
}

NativeWindowWatch::~NativeWindowWatch() {
    if (window_ != 0) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool NativeWindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (gone_ || eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const XDestroyNotify*>(message);
    // The high bit marks an event another client sent.
    if ((event->responseType & 0x7f) != kDestroyNotify || event->window != window_) return false;
    gone_ = true;
    if (onGone_) onGone_();
    return false;
}

}  // namespace ostrivan::windows
