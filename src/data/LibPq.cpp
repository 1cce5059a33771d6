// SPDX-License-Identifier: Apache-2.0
#include "data/LibPq.h"

#include "app/SharedLibrary.h"

namespace ostrivan::data {

namespace {

// Fills a table of libpq function pointers from libpq.so.5 and shares it with the whole process.
// load() looks up each function by its exported name, and libpq() keeps the finished table in a
// local static, so the lookups run on the first call and later calls only hand out the reference.
// A new function needs both a member in LibPq and a line here.
LibPq load() {
    const SharedLibrary library("libpq.so.5", QStringLiteral("PostgreSQL 客户端库"));
    LibPq pq{};
    library.resolve(pq.PQsendQueryParams, "PQsendQueryParams");
    library.resolve(pq.PQsetSingleRowMode, "PQsetSingleRowMode");
    library.resolve(pq.PQgetResult, "PQgetResult");
    library.resolve(pq.PQresultStatus, "PQresultStatus");
    library.resolve(pq.PQresultErrorField, "PQresultErrorField");
    library.resolve(pq.PQresultErrorMessage, "PQresultErrorMessage");
    library.resolve(pq.PQerrorMessage, "PQerrorMessage");
    // The compiler cannot check that member and name belong together: PQntuples and PQnfields have
    // the same type, so swapping their names would build and mix up rows and columns.
    library.resolve(pq.PQntuples, "PQntuples");
    library.resolve(pq.PQnfields, "PQnfields");
    library.resolve(pq.PQfname, "PQfname");
    library.resolve(pq.PQftype, "PQftype");
    library.resolve(pq.PQgetisnull, "PQgetisnull");
    library.resolve(pq.PQgetvalue, "PQgetvalue");
    library.resolve(pq.PQgetlength, "PQgetlength");
    library.resolve(pq.PQclear, "PQclear");
    library.resolve(pq.PQunescapeBytea, "PQunescapeBytea");
    library.resolve(pq.PQfreemem, "PQfreemem");
    library.resolve(pq.PQgetCancel, "PQgetCancel");
    library.resolve(pq.PQcancel, "PQcancel");
    library.resolve(pq.PQfreeCancel, "PQfreeCancel");
    library.resolve(pq.PQconnectStart, "PQconnectStart");
    library.resolve(pq.PQconnectPoll, "PQconnectPoll");
    library.resolve(pq.PQstatus, "PQstatus");
    library.resolve(pq.PQsocket, "PQsocket");
    library.resolve(pq.PQfinish, "PQfinish");
    return pq;
}

}  // namespace

const LibPq& libpq() {
    // Initialised once, thread-safe; a failed load leaves it for the next call to try again.
    static const LibPq table = load();
    return table;
}

}  // namespace ostrivan::data
