/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

namespace ostrivan::data {

class ADOConnection;

// The reads of one generation, inside one transaction that is rolled back when this goes (every
// row has been fetched by then). On PostgreSQL (QPSQL, or psqlODBC) the transaction is begun read
// only, which no statement inside it can lift: a statement that would write, or turn the session's
// read-only default off, is refused by the server. SQLite files are opened read-only besides; on
// SQL Server a statement's writes are undone by the rollback, unless it commits them itself.
class ReadTransaction {
public:
    // Throws ostrivan::Error when the connection cannot begin it.
    explicit ReadTransaction(ADOConnection& connection);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    ADOConnection& connection_;
    bool driverTransaction_ = false;  // begun through the driver (ODBC, SQLite), not a statement
};

}  // namespace ostrivan::data
