/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <libpq-fe.h>

namespace ostrivan::data {

// The libpq functions the layer calls on the connection Qt's QPSQL driver holds, taken from
// libpq.so.5 on first use: only a connection through QPSQL needs it, and QPSQL has loaded it by
// then. Each member has the name and type of its function.
struct LibPq {
    decltype(&::PQsendQueryParams) PQsendQueryParams;
    decltype(&::PQsetSingleRowMode) PQsetSingleRowMode;
    decltype(&::PQgetResult) PQgetResult;
    decltype(&::PQresultStatus) PQresultStatus;
    decltype(&::PQresultErrorField) PQresultErrorField;
    decltype(&::PQresultErrorMessage) PQresultErrorMessage;
    decltype(&::PQerrorMessage) PQerrorMessage;
    decltype(&::PQntuples) PQntuples;
    decltype(&::PQnfields) PQnfields;
    decltype(&::PQfname) PQfname;
    decltype(&::PQftype) PQftype;
    decltype(&::PQgetisnull) PQgetisnull;
    decltype(&::PQgetvalue) PQgetvalue;
    decltype(&::PQgetlength) PQgetlength;
    decltype(&::PQclear) PQclear;
    decltype(&::PQunescapeBytea) PQunescapeBytea;
    decltype(&::PQfreemem) PQfreemem;
    decltype(&::PQgetCancel) PQgetCancel;
    decltype(&::PQcancel) PQcancel;
    decltype(&::PQfreeCancel) PQfreeCancel;
    decltype(&::PQconnectStart) PQconnectStart;
    decltype(&::PQconnectPoll) PQconnectPoll;
    decltype(&::PQstatus) PQstatus;
    decltype(&::PQsocket) PQsocket;
    decltype(&::PQfinish) PQfinish;
};

// Loads libpq once per process (from any thread); throws ostrivan::Error
// "无法载入 PostgreSQL 客户端库 libpq.so.5:<reason>" when it cannot, and tries again on the next call.
const LibPq& libpq();

}  // namespace ostrivan::data
