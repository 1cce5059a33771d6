#include "WindowTestSupport.h"

#include <QApplication>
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

QPointer<QTimer> onNextModal(QWidget* except, std::function<void(QWidget*)> step) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, except, step = std::move(step)] {
        QWidget* up = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                        : QApplication::activeModalWidget();
        if (!up || up == except) return;
        poll->stop();
        poll->deleteLater();
        step(up);
    });
    poll->start();
    return poll;
}

}  // namespace ostrivan::test
