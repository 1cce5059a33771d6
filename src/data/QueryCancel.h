/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

namespace ostrivan::data {

// A stop for the reads one thread makes, asked for from another (a window whose worker reads):
// the statement running is stopped on its server (PostgreSQL's cancel request, ODBC's SQLCancel,
// SQLite's progress handler), and every log-in and statement after it is refused with
// message(). The queries of a thread see it while a Scope on it lives there. A log-in under way
// is not stopped: it ends at its connect timeout, and what follows it is refused.
class QueryCancel {
public:
    // Makes `cancel` the stop of the calling thread's reads until it goes.
    class Scope {
    public:
        explicit Scope(QueryCancel& cancel);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        QueryCancel* previous_;
    };

    // While it lives, a cancel calls `stop` (on the cancelling thread), which ends the statement
    // under way; the one who sets it checks cancelled() after starting the statement, so that a
    // cancel that came before is not lost.
    class Stopper {
    public:
        Stopper(QueryCancel* cancel, std::function<void()> stop);
        ~Stopper();
        Stopper(const Stopper&) = delete;
        Stopper& operator=(const Stopper&) = delete;

    private:
        QueryCancel* cancel_;
    };

    QueryCancel() = default;
    QueryCancel(const QueryCancel&) = delete;
    QueryCancel& operator=(const QueryCancel&) = delete;

    // From any thread; once cancelled it stays so.
    void cancel();
    bool cancelled() const { return cancelled_.load(); }

    // The stop of the calling thread's reads, or null.
    static QueryCancel* current();
    // Throws ostrivan::Error(message()) when the calling thread's reads are cancelled.
    static void throwIfCancelled();
    static QString message();

private:
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::function<void()> stop_;
};

}  // namespace ostrivan::data
