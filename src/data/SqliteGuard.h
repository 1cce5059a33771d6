/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QElapsedTimer>
#include <QSqlDatabase>

struct sqlite3;

namespace ostrivan::data {

class QueryCancel;

// For the length of one statement on SQLite: a time limit (SQLite has none of its own; a runaway
// recursive query would hold the call for ever), checked every thousand steps of its engine, and
// an authorizer that lets the statement read and nothing else. Both on the handle Qt's driver
// holds; gone when this goes. A cancel of the thread's reads (QueryCancel) stops it too.
class SqliteGuard {
public:
    SqliteGuard(const QSqlDatabase& db, qint64 milliseconds);
    ~SqliteGuard();
    SqliteGuard(const SqliteGuard&) = delete;
    SqliteGuard& operator=(const SqliteGuard&) = delete;
    // The statement was stopped at its limit (SQLite then reports SQLITE_INTERRUPT).
    bool timedOut() const { return timedOut_; }
    // The statement was stopped by a cancel of the thread's reads.
    bool cancelled() const { return cancelled_; }

private:
    static int progress(void* self);
    static int authorize(void*, int action, const char*, const char*, const char*, const char*);

    sqlite3* handle_ = nullptr;
    qint64 limit_;
    QElapsedTimer clock_;
    bool timedOut_ = false;
    bool cancelled_ = false;
    const QueryCancel* cancel_;
};

}  // namespace ostrivan::data
