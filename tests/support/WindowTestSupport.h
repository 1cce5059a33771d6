/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QPointer>
#include <QTimer>

#include <QKeySequence>
#include <Qt>

#include <functional>

class QString;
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

// The designer's settings and recovery copies go to `folder` (CTest runs each test in a process of
// its own, side by side), emptied, so that each window opens as the first one would.
void ownDesignerSettings(const QString& folder);

// Shows `window` and makes it the active window, as a click on it would; false when the
// platform did not activate it.
bool showActive(QWidget& window);

// The keys of `keys` (one combination, e.g. Ctrl+F) pressed on `target` as the window system
// delivers them: shortcuts first, then the focused widget.
void press(QWidget* target, const QKeySequence& keys);
// Types `text` into `target`, then Enter when `enter`.
void type(QWidget* target, const QString& text, bool enter = false);
// `notches` turns of the mouse wheel over `target` at its centre (positive: away from the
// user, scrolling up), with `modifiers` held.
void wheel(QWidget* target, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

}  // namespace ostrivan::test
