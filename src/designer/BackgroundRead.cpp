// SPDX-License-Identifier: Apache-2.0
#include "designer/BackgroundRead.h"

#include <QPointer>
#include <QThread>

#include <algorithm>

#include "app/Error.h"
#include "data/QueryCancel.h"

namespace ostrivan::designer {

namespace {

// The read a worker thread runs, for deliver().
thread_local quint64 workerJob = 0;

}  // namespace

BackgroundRead::BackgroundRead(QObject* parent) : QObject(parent) {}

// All reads are told to stop before the first wait, so they wind down side by side and the joins
// take about as long as the slowest. The disconnect keeps the finished handler from erasing
// entries under this loop; the deletion it would have scheduled is done here instead.
BackgroundRead::~BackgroundRead() {
    for (Thread& t : threads_) t.cancel->cancel();
    for (Thread& t : threads_) {
        t.thread->disconnect(this);
        t.thread->wait();
        delete t.thread;
    }
}

// A read under way is only asked to stop: its thread stays in threads_ until it ends, so several
// can be there at once. The new number is what makes the older one void: with read 3 started over
// read 2, finish(2, …) finds job_ at 3 and returns.
void BackgroundRead::start(const QString& what, Work work, std::function<void(const QString&)> failed) {
    if (current_) current_->cancel();
    const quint64 job = ++job_;
    auto cancel = std::make_shared<data::QueryCancel>();
    current_ = cancel;
    QThread* thread =
        QThread::create([this, job, cancel, work = std::move(work), failed = std::move(failed)] {
            const data::QueryCancel::Scope scope(*cancel);
            workerJob = job;
            std::function<void()> apply;
            // An error becomes an apply like any result, so it reaches `failed` through finish()
            // and is dropped in the same way once the read is no longer current.
            try {
                apply = work();
            } catch (const Error& e) {
                apply = [failed, message = e.message()] { failed(message); };
            } catch (const std::exception& e) {
                apply = [failed, message = QString::fromLocal8Bit(e.what())] { failed(message); };
            }
            // Leaves out the error a cancel itself may have caused. A cancel can still come after
            // this test, so finish() tests again on the owner's thread.
            if (cancel->cancelled()) return;
            // This object outlives its threads (its destructor joins them); an event posted to it
            // that is still waiting when it goes is dropped with it.
            QMetaObject::invokeMethod(
                this, [this, job, apply] { finish(job, apply); }, Qt::QueuedConnection);
        });
    thread->setObjectName(QStringLiteral("designer-read"));
    // With this object as context the handler is queued to its thread, so threads_ is changed on
    // that thread alone and needs no lock.
    connect(thread, &QThread::finished, this, [this, thread] {
        const auto it = std::find_if(threads_.begin(), threads_.end(),
                                     [thread](const Thread& t) { return t.thread == thread; });
        if (it == threads_.end()) return;
        threads_.erase(it);
        thread->deleteLater();
        emit stateChanged();
    });
    threads_.push_back({thread, cancel});
    running_ = true;
    what_ = what;
    outcome_.clear();
    thread->start();
    emit stateChanged();
}

void BackgroundRead::deliver(std::function<void()> apply) {
    // Taken here, on the worker: the queued lambda runs on another thread, whose own workerJob is
    // not this read's.
    const quint64 job = workerJob;
    QMetaObject::invokeMethod(
        this,
        [this, job, apply = std::move(apply)] {
            // The number alone is not enough, since cancel() leaves job_ as it is and just clears
            // running_.
            if (job == job_ && running_) apply();
        },
        Qt::QueuedConnection);
}

void BackgroundRead::cancel(const QString& why) {
    if (!running_) return;
    current_->cancel();
    current_.reset();
    running_ = false;
    // "正在连接数据库…" cancelled reads "已取消:连接数据库".
    QString done = what_;
    if (done.startsWith(QStringLiteral("正在"))) done.remove(0, 2);
    if (done.endsWith(QChar(0x2026))) done.chop(1);
    outcome_ = why.isEmpty() ? QStringLiteral("已取消:%1").arg(done) : why;
    emit stateChanged();
}

void BackgroundRead::finish(quint64 job, const std::function<void()>& apply) {
    // A read cancelled, or followed by another, gives nothing.
    if (job != job_ || !running_) return;
    // The state is settled before apply() runs, so apply() may itself call start(): the new read's
    // running_ and current_ are not overwritten afterwards.
    running_ = false;
    current_.reset();
    outcome_.clear();
    if (apply) apply();
    emit stateChanged();
}

}  // namespace ostrivan::designer
