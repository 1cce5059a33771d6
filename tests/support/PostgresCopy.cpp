// SPDX-License-Identifier: Apache-2.0
#include "PostgresCopy.h"

#include <gtest/gtest.h>

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>

#include "TestSupport.h"

namespace ostrivan::test {

namespace {

// Clones a PostgreSQL template database for one test and drops the clone when the object dies.
// Administrative statements run over a connection to "maint", the caller's own over one to the
// clone. The process id in each name lets a later run find and drop clones left by processes that
// have ended.
QString pg(const char* key) {
    return serviceSetting(QStringLiteral("postgres"), QString::fromLatin1(key));
}

// One connection of this call's own, removed again afterwards; "" or what failed.
QString withPostgres(const QString& database, const std::function<QString(QSqlDatabase&)>& use) {
    static QAtomicInt counter;
    const QString name = QStringLiteral("test-admin-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(pg("HOST"));
        db.setPort(pg("PORT").toInt());
        db.setUserName(pg("USER"));
        db.setPassword(pg("PASSWORD"));
        db.setDatabaseName(database);
        failure = db.open() ? use(db) : db.lastError().text();
    }
    QSqlDatabase::removeDatabase(name);
    return failure;
}

// The LIKE pattern and the regular expression below spell this prefix out again; all three must
// change together, or leftovers are no longer found.
constexpr const char* kPrefix = "copy_";

// Copies whose process is gone: copy_<pid>_<n> with no /proc/<pid>.
QStringList orphanedCopies(QSqlDatabase& db) {
    QStringList orphans;
    QSqlQuery q(db);
    // The backslash makes the underscore literal, since LIKE takes a bare one as any character.
    if (!q.exec(QStringLiteral("SELECT datname FROM pg_database WHERE datname LIKE 'copy\\_%'"))) return orphans;
    static const QRegularExpression named(QStringLiteral("^copy_(\\d+)_\\d+$"));
    while (q.next()) {
        const QString name = q.value(0).toString();
        const QRegularExpressionMatch m = named.match(name);
        // For copy_4711_2 the captured id is 4711, and the name counts as orphaned once /proc/4711
        // is gone. A process that has taken over the id keeps the copy alive until a later sweep.
        if (m.hasMatch() && !QFileInfo::exists(QStringLiteral("/proc/") + m.captured(1))) orphans << name;
    }
    return orphans;
}

// FORCE ends sessions still connected, which would otherwise block the drop; IF EXISTS lets two
// processes sweep the same orphan.
QString dropStatement(const QString& name) {
    return QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name);
}

}  // namespace

QString runPostgres(const QString& database, const QStringList& statements) {
    return withPostgres(database, [&](QSqlDatabase& db) {
        for (const QString& sql : statements) {
            QSqlQuery q(db);
            if (!q.exec(sql)) return sql + u' ' + q.lastError().text();
        }
        return QString();
    });
}

PostgresCopy::PostgresCopy(const QStringList& statements) {
    if (pg("PORT").isEmpty()) {
        failure_ = QStringLiteral("the test PostgreSQL server is not running (fixture postgres)");
        return;
    }
    static QAtomicInt counter;
    name_ = QStringLiteral("%1%2_%3")
                .arg(QLatin1String(kPrefix))
                .arg(QCoreApplication::applicationPid())
                .arg(counter.fetchAndAddRelaxed(1) + 1);
    failure_ = withPostgres(QStringLiteral("maint"), [&](QSqlDatabase& db) {
        // Results are ignored here, so an orphan that cannot be dropped does not stop the new
        // copy.
        for (const QString& orphan : orphanedCopies(db)) QSqlQuery(db).exec(dropStatement(orphan));
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name_, pg("TEMPLATE"))))
            return q.lastError().text();
        // Set only once the database exists, and kept even if the statements fail later, so the
        // destructor still drops it.
        made_ = true;
        return QString();
    });
    if (failure_.isEmpty()) failure_ = runPostgres(name_, statements);
}

PostgresCopy::~PostgresCopy() {
    if (!made_) return;
    // A session cannot drop the database it is connected to, hence "maint".
    const QString failure = runPostgres(QStringLiteral("maint"), {dropStatement(name_)});
    if (!failure.isEmpty()) ADD_FAILURE() << "the copy " << name_.toStdString() << " stays: " << failure.toStdString();
}

}  // namespace ostrivan::test
