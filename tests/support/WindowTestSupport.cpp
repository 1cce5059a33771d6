#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace ostrivan::test {

bool waitGuarded(QWidget& window, const std::function<void()>& wait, int ms) {
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &window, [&] {
        timedOut = true;
        window.close();
    });
    guard.start(ms);
    wait();
    return timedOut;
}

QPointer<QTimer> onNextModal(QWidget* except, std::function<void(QWidget*)> step, int ms) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(poll, &QTimer::timeout, [poll, except, step = std::move(step), waited, ms] {
        QWidget* up = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                        : QApplication::activeModalWidget();
        const bool came = up && up != except;
        if (!came && waited.elapsed() < ms) return;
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

}  // namespace ostrivan::test
