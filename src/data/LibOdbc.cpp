// SPDX-License-Identifier: Apache-2.0
#include "data/LibOdbc.h"

#include "app/SharedLibrary.h"

namespace ostrivan::data {

namespace {

LibOdbc load() {
    const SharedLibrary library("libodbc.so.2", QStringLiteral("ODBC 库"));
    LibOdbc odbc{};
    library.resolve(odbc.SQLColAttribute, "SQLColAttribute");
    library.resolve(odbc.SQLFreeStmt, "SQLFreeStmt");
    library.resolve(odbc.SQLCancel, "SQLCancel");
    library.resolve(odbc.SQLGetInfo, "SQLGetInfo");
    library.resolve(odbc.SQLSetStmtAttr, "SQLSetStmtAttr");
    return odbc;
}

}  // namespace

const LibOdbc& libodbc() {
    // Initialised once, thread-safe; a failed load leaves it for the next call to try again.
    static const LibOdbc table = load();
    return table;
}

}  // namespace ostrivan::data
