#pragma once

#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

namespace ostrivan::test {

// Runs `wait` (a window's own wait for the user: showAndWait, a modal show) with a guard that
// closes `window` after `ms`, so that a window left open fails the test instead of hanging it.
// True when the guard had to close it.
bool waitGuarded(QWidget& window, const std::function<void()>& wait, int ms = 20000);

// Runs `step` on the next pop-up menu or modal window to come up other than `except` (a dialog
// or menu the code under test opens while the test waits in it). The watch ends once it has run,
// or after `ms` with a test failure when none came up (a watch left behind would act on a later
// test's dialog); a test that expects none to come deletes the returned timer.
QPointer<QTimer> onNextModal(QWidget* except, std::function<void(QWidget*)> step, int ms = 20000);

}  // namespace ostrivan::test
