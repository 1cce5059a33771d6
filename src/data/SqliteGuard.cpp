// SPDX-License-Identifier: Apache-2.0
#include "data/SqliteGuard.h"

#include <QSqlDriver>
#include <QVariant>

#include "data/LibSqlite.h"
#include "data/QueryCancel.h"

namespace ostrivan::data {

// Hooks a progress callback and an authorizer into the SQLite handle under a Qt connection, and
// unhooks both on destruction. handle_ stays null for another driver's handle, and then both ends
// do nothing. SQLite keeps one of each hook per connection, so guards on the same handle must not
// overlap. progress() records why it stopped the statement in cancelled_ or timedOut_.
SqliteGuard::SqliteGuard(const QSqlDatabase& db, qint64 milliseconds)
    : limit_(milliseconds), cancel_(QueryCancel::current()) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return;
    // The variant stores the pointer itself, so constData() points to an sqlite3* and needs one
    // dereference.
    handle_ = *static_cast<sqlite3* const*>(handle.constData());
    if (!handle_) return;
    clock_.start();
    libsqlite().sqlite3_progress_handler(handle_, 1000, &SqliteGuard::progress, this);
    libsqlite().sqlite3_set_authorizer(handle_, &SqliteGuard::authorize, nullptr);
}

SqliteGuard::~SqliteGuard() {
    if (!handle_) return;
    libsqlite().sqlite3_progress_handler(handle_, 0, nullptr, nullptr);
    libsqlite().sqlite3_set_authorizer(handle_, nullptr, nullptr);
}

int SqliteGuard::progress(void* self) {
    auto* guard = static_cast<SqliteGuard*>(self);
    if (guard->cancel_ && guard->cancel_->cancelled()) {
        guard->cancelled_ = true;
        return 1;
    }
    // Zero or less means no limit; with 500, a check at 499 ms goes on and one at 500 ms stops.
    if (guard->limit_ <= 0 || guard->clock_.elapsed() < guard->limit_) return 0;
    guard->timedOut_ = true;
    return 1;  // SQLite stops the statement with SQLITE_INTERRUPT
}

int SqliteGuard::authorize(void*, int action, const char*, const char*, const char*, const char*) {
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        default:
            return SQLITE_DENY;
    }
}

}  // namespace ostrivan::data
