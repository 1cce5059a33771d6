/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

namespace ostrivan::data {

struct ConnectionSettings;
class QueryCancel;

// Waits for the PostgreSQL server of `settings` to take a log-in, asked as Qt's QPSQL driver asks
// it (the same host, port, database, user, password and options), but through libpq's
// non-blocking log-in, so that a cancel of the thread's reads ends the wait at once: throws
// ostrivan::Error(QueryCancel::message()) then. Returns when the server took the log-in, refused
// it, or did not answer within its connect timeout: QPSQL's own log-in after it gives the
// message. Qt's log-in cannot be stopped once under way.
void awaitPostgresLogin(const ConnectionSettings& settings, const QueryCancel& cancel);

}  // namespace ostrivan::data
