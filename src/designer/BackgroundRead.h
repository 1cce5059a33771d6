/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QThread;

namespace ostrivan::data {
class QueryCancel;
}

namespace ostrivan::designer {

// Asks the database on a thread of its own, so that the window goes on while the server
// answers: the work opens its own connection there (Qt SQL connections are of one thread), and
// what it gives back runs on this object's thread once it is done. One read at a time is the
// current one: starting another, or cancel(), cancels the one under way on its server
// (data::QueryCancel) and drops what it would give. Going away, it cancels what runs and joins
// its threads.
class BackgroundRead : public QObject {
    Q_OBJECT

public:
    // Runs on the worker thread; throws ostrivan::Error. What it returns runs on this object's
    // thread, unless the read was cancelled or another started meanwhile.
    using Work = std::function<std::function<void()>()>;

    explicit BackgroundRead(QObject* parent = nullptr);
    ~BackgroundRead() override;
    BackgroundRead(const BackgroundRead&) = delete;
    BackgroundRead& operator=(const BackgroundRead&) = delete;

    // `what` says what is under way ("正在连接数据库检查…"); `failed` runs (on this object's
    // thread) with the reason when the work throws.
    void start(const QString& what, Work work, std::function<void(const QString&)> failed);
    // From inside a work on its thread: runs `apply` on this object's thread while the read is
    // still the current one (a part of what it reads, shown before the rest comes).
    void deliver(std::function<void()> apply);
    // Cancels the read under way; `why` is what outcome() says then (else that it was cancelled).
    void cancel(const QString& why = QString());
    bool running() const { return running_; }
    QString what() const { return what_; }
    // What the last read came to when none runs: "" (done), or that it was cancelled.
    QString outcome() const { return outcome_; }
    // Threads not yet ended (a cancelled read whose log-in is still under way, say).
    int threads() const { return int(threads_.size()); }

signals:
    // A read started, ended or was cancelled.
    void stateChanged();

private:
    struct Thread {
        QThread* thread;
        std::shared_ptr<data::QueryCancel> cancel;
    };
    void finish(quint64 job, const std::function<void()>& apply);

    std::vector<Thread> threads_;
    std::shared_ptr<data::QueryCancel> current_;  // the current read's
    quint64 job_ = 0;                             // the current read's number
    bool running_ = false;
    QString what_;
    QString outcome_;
};

}  // namespace ostrivan::designer
