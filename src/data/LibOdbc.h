/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <sql.h>
#include <sqlext.h>

namespace ostrivan::data {

// The ODBC functions the layer calls on the handles Qt's QODBC driver gives, taken from the
// driver manager libodbc.so.2 on first use: only a connection through ODBC (psqlODBC, SQL Server)
// needs it, and QODBC has loaded it by then. Each member has the name and type of its function.
struct LibOdbc {
    decltype(&::SQLColAttribute) SQLColAttribute;
    decltype(&::SQLFreeStmt) SQLFreeStmt;
    decltype(&::SQLCancel) SQLCancel;
    decltype(&::SQLGetInfo) SQLGetInfo;
    decltype(&::SQLSetStmtAttr) SQLSetStmtAttr;
};

// Loads libodbc once per process (from any thread); throws ostrivan::Error
// "无法载入 ODBC 库 libodbc.so.2:<reason>" when it cannot, and tries again on the next call.
const LibOdbc& libodbc();

}  // namespace ostrivan::data
