// SPDX-License-Identifier: Apache-2.0
#include "data/LibSqlite.h"

#include "app/SharedLibrary.h"

namespace ostrivan::data {

namespace {

// Looks up two SQLite functions in libsqlite3.so.0 and keeps them in one table, which libsqlite()
// fills on first use and then hands out by reference.
LibSqlite load() {
    const SharedLibrary library("libsqlite3.so.0", QStringLiteral("SQLite 库"));
    LibSqlite sqlite{};
    library.resolve(sqlite.sqlite3_progress_handler, "sqlite3_progress_handler");
    library.resolve(sqlite.sqlite3_set_authorizer, "sqlite3_set_authorizer");
    return sqlite;
}

}  // namespace

const LibSqlite& libsqlite() {
    // Initialisation is thread-safe, and one that throws runs again on the next call.
    static const LibSqlite table = load();
    return table;
}

}  // namespace ostrivan::data
