/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

class QApplication;

namespace ostrivan {

// The UI framework's application object: the host's QApplication when it has one, else the
// library's own, created on first need on the calling thread with the host's executable path
// as its program name. With no display and no QT_QPA_PLATFORM, the offscreen platform is used
// so that direct printing works headless. Throws ostrivan::Error when the host owns a
// QCoreApplication that is not a QApplication.
QApplication& ensureApplication();

// True when windows can be shown to a user (or QT_QPA_PLATFORM was chosen explicitly), from the
// thread the application object belongs to; never from another thread.
bool windowsAvailable();

// Tests pretend there is no display (false) or go back to the real answer (-1).
void overrideWindowsAvailable(int available);

// Throws a clear error naming `what` when no window can be shown, or not from this thread.
void requireWindows(const QString& what);

// The host program's executable path (/proc/self/exe).
QString hostExecutablePath();

}  // namespace ostrivan
