/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include "data/MemoryDataSet.h"

namespace ostrivan::data {

// Runs `sql` on QPSQL's own connection through the extended query protocol (one unnamed
// Parse/Bind/Execute): the server parses the text as one statement and refuses a second
// ("cannot insert multiple commands into a prepared statement"), whatever quotes or comments a
// reader of ours would have seen. Qt's own prepare sends "PREPARE ... AS <text>" as a simple
// query, which runs every statement in the text. The "?" marks become $1, $2, ... by PostgreSQL's
// reading, bound to `values` (as text the server types by the statement; invalid or null: NULL).
// Rows are read one at a time into `rows`, each column of the kind its type has through Qt's
// driver. `maxRows` > 0: the rows after that many are not read, and the statement is cancelled
// on the server there, so it computes no more (the transaction it ran in is then spent: only its
// rollback follows). A cancel of the thread's reads (QueryCancel) cancels it on the server. False
// with the server's message and its SQLSTATE on failure.
bool readPostgres(const QSqlDatabase& db, const QString& sql, const QList<QVariant>& values, int maxRows,
                  MemoryDataSet* rows, bool* hasColumns, QString* failure, QString* state);

}  // namespace ostrivan::data
