// SPDX-License-Identifier: Apache-2.0
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

namespace ostrivan::test {

// Lets a test act as the user of a window, including while the test itself is blocked in that
// window's event loop. waitGuarded and onNextModal work through timers that fire inside that loop,
// so onNextModal has to be called before the call that opens the dialog. The keyboard and wheel
// helpers deliver their events directly and return once the target has handled them.
bool waitGuarded(QWidget& window, const std::function<void()>& wait, int ms) {
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    // The guard is local, so it cannot fire after the wait has returned and `timedOut` is gone.
    QObject::connect(&guard, &QTimer::timeout, &window, [&] {
        timedOut = true;
        window.close();
    });
    guard.start(ms);
    wait();
    return timedOut;
}

QPointer<QTimer> onNextModal(QWidget* except, std::function<void(QWidget*)> step, int ms) {
    // On the heap because the watch outlives this call; the returned QPointer turns null once the
    // timer is deleted.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(poll, &QTimer::timeout, [poll, except, step = std::move(step), waited, ms] {
        // A pop-up is looked for first, since a menu can be open over a modal dialog.
        QWidget* up = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                        : QApplication::activeModalWidget();
        const bool came = up && up != except;
        if (!came && waited.elapsed() < ms) return;
        // Stopped before the step runs: a step that opens a dialog of its own runs the event loop
        // again, and the watch would fire a second time. deleteLater is used because this code
        // runs inside the timer's own signal.
        poll->stop();
        poll->deleteLater();
        if (came)
            step(up);
        else
            ADD_FAILURE() << "no dialog or menu came up within " << ms << " ms";
    });
    poll->start();
    return poll;
}

void ownDesignerSettings(const QString& folder) {
    // Both variables are set before QSettings is made, so that clear() empties the settings under
    // `folder` and not the user's own.
    qputenv("XDG_CONFIG_HOME", folder.toLocal8Bit());
    qputenv("XDG_DATA_HOME", folder.toLocal8Bit());
    QSettings(QStringLiteral("Ostrivan"), QStringLiteral("ostrivan-designer")).clear();
}

bool showActive(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window, 5000);
}

void press(QWidget* target, const QKeySequence& keys) {
    const QKeyCombination combination = keys[0];
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
}

void type(QWidget* target, const QString& text, bool enter) {
    // Key by key as a keyboard (or an input method, for Chinese) sends them.
    for (const QChar c : text) {
        // For ASCII letters and digits Qt's key code is the upper-case character, so 'a' is sent
        // as 0x41, Key_A. Others go as Key_unknown and carry only their text.
        const int key = c.isLetterOrNumber() && c.unicode() < 128 ? int(c.toUpper().unicode()) : int(Qt::Key_unknown);
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &down);
        QApplication::sendEvent(target, &up);
    }
    if (enter) QTest::keyClick(target, Qt::Key_Return);
}

void wheel(QWidget* target, int notches, Qt::KeyboardModifiers modifiers) {
    const QPointF at = QRectF(target->rect()).center();
    for (int i = 0; i < qAbs(notches); ++i) {
        // One event for each notch, 120 being Qt's angle for one: -3 sends three events of -120,
        // and 0 sends none.
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }
}

}  // namespace ostrivan::test
