/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QStringList>

namespace ostrivan::test {

// Runs SQL on the tests' private PostgreSQL server (services/postgres.env) as its owner role,
// through a QPSQL connection of its own; "" or what failed.
QString runPostgres(const QString& database, const QStringList& statements);

// A copy of the demo database on the tests' PostgreSQL server (made from its template), changed by
// `statements`, for cases that change or lock what other test programs read at the same time.
// Dropped WITH (FORCE) when this goes, so a session the test left open does not keep it; copies
// that processes no longer running left behind (a crash, a kill) are dropped by the next one made.
class PostgresCopy {
public:
    explicit PostgresCopy(const QStringList& statements = {});
    ~PostgresCopy();
    PostgresCopy(const PostgresCopy&) = delete;
    PostgresCopy& operator=(const PostgresCopy&) = delete;

    bool ready() const { return failure_.isEmpty(); }
    // Why the copy could not be made or changed (the server's message); empty when ready.
    const QString& failure() const { return failure_; }
    const QString& name() const { return name_; }

private:
    QString name_;
    bool made_ = false;
    QString failure_;
};

}  // namespace ostrivan::test
