/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <sqlite3.h>

namespace ostrivan::data {

// The SQLite functions the layer calls on the handle Qt's QSQLITE driver holds, taken from
// libsqlite3.so.0 on first use (QSQLITE has loaded it by then).
struct LibSqlite {
    decltype(&::sqlite3_progress_handler) sqlite3_progress_handler;
    decltype(&::sqlite3_set_authorizer) sqlite3_set_authorizer;
};

// Loads libsqlite3 once per process; throws ostrivan::Error
// "无法载入 SQLite 库 libsqlite3.so.0:<reason>" when it cannot, and tries again on the next call.
const LibSqlite& libsqlite();

}  // namespace ostrivan::data
