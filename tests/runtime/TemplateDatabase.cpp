// SPDX-License-Identifier: Apache-2.0
#include "TemplateDatabase.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstdio>

#include "TestSupport.h"

namespace ostrivan::test {

namespace {

// Gives a test its own database copy on SQLite or PostgreSQL, with a data link file naming it, and
// builds report templates as JSON. The constructor makes the copy first, then applies the caller's
// statements, and keeps the first error for ready() and failure(). Later queries each open a fresh
// connection through withDatabase, so none outlives its call.
QString pg(const char* key) {
    return serviceSetting(QStringLiteral("postgres"), QString::fromLatin1(key));
}

// One connection of the test's own (QSQLITE or QPSQL) for each use, removed afterwards.
template <class F>
QString withDatabase(Backend backend, const QString& database, F&& use) {
    static int counter = 0;
    const QString name = QStringLiteral("template-test-%1").arg(++counter);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            backend == Backend::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
        if (backend != Backend::Sqlite) {
            db.setHostName(pg("HOST"));
            db.setPort(pg("PORT").toInt());
            db.setUserName(pg("USER"));
            db.setPassword(pg("PASSWORD"));
        }
        db.setDatabaseName(database);
        if (!db.open())
            failure = db.lastError().text();
        else
            failure = use(db);
    }
    // The block above has ended, so db and the queries made in use() are gone; Qt warns and breaks
    // queries still alive when their connection is removed.
    QSqlDatabase::removeDatabase(name);
    return failure;
}

// Stops at the first statement that fails and returns it with the error text; those before it stay
// applied, as no transaction is opened here.
QString runOn(QSqlDatabase& db, const QStringList& statements) {
    for (const QString& sql : statements) {
        QSqlQuery q(db);
        if (!q.exec(sql)) return sql + u' ' + q.lastError().text();
    }
    return {};
}

}  // namespace

TemplateDatabase::TemplateDatabase(Backend backend, const QStringList& statements) : backend_(backend) {
    if (backend == Backend::Sqlite) {
        database_ = dir_.filePath(QStringLiteral("maint.db"));
        if (!QFile::copy(demoDatabase(), database_))
            failure_ = QStringLiteral("copy of the demo database failed");
        writeDataLink(dataLinkFile(), QStringLiteral("Provider=SQLite;Data Source=\"%1\"").arg(database_));
    } else {
        // Returning here leaves copy_ null and the data link file unwritten.
        if (pg("PORT").isEmpty()) {
            failure_ = QStringLiteral("the test PostgreSQL server is not running (fixture postgres)");
            return;
        }
        copy_ = std::make_unique<PostgresCopy>();
        database_ = copy_->name();
        failure_ = copy_->failure();
        writeDataLink(dataLinkFile(), postgresInitString(database_, backend == Backend::PostgresOdbc));
    }
    // Both backends meet here, so the statements run only on a copy that was made without error.
    if (failure_.isEmpty()) failure_ = run(statements);
}

TemplateDatabase::~TemplateDatabase() = default;

QString TemplateDatabase::run(const QStringList& statements) const {
    return withDatabase(backend_, database_, [&](QSqlDatabase& db) { return runOn(db, statements); });
}

long long TemplateDatabase::number(const QString& sql) const {
    // Stays -1 if the connection or the SQL fails, and also when there is no row; a NULL gives 0.
    long long value = -1;
    withDatabase(backend_, database_, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        if (q.exec(sql) && q.next()) value = q.value(0).toLongLong();
        return QString();
    });
    return value;
}

QString TemplateDatabase::text(const QString& sql) const {
    QString value;
    withDatabase(backend_, database_, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        if (q.exec(sql) && q.next()) value = q.value(0).toString();
        return QString();
    });
    return value;
}

std::vector<QStringList> TemplateDatabase::rows(const QString& sql) const {
    std::vector<QStringList> all;
    withDatabase(backend_, database_, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        // The result of withDatabase is dropped, so this text only ends the call and the caller
        // gets an empty list.
        if (!q.exec(sql)) return q.lastError().text();
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i) row << q.value(i).toString();
            all.push_back(row);
        }
        return QString();
    });
    return all;
}

void installShippedTemplate(const QString& target) {
    const QString mine = QStringLiteral("%1.%2.new").arg(target).arg(QCoreApplication::applicationPid());
    writeFile(mine, readFile(sourceDir() + QStringLiteral("/demo/report/prjsend.rpt")));
    // On POSIX std::rename replaces an existing target, which QFile::rename refuses to do; both
    // names share a directory, so a reader sees either the old file or the new one whole.
    if (std::rename(QFile::encodeName(mine).constData(), QFile::encodeName(target).constData()) != 0)
        ADD_FAILURE() << "cannot rename " << mine.toStdString() << " to " << target.toStdString();
}

QByteArray templateJson(const QString& parameters, const QString& tables, const QString& master,
                        const QString& bands) {
    // With master "lines" the text gains "dataSet": "lines" after the name; an empty master leaves
    // the key out.
    const QString report =
        QStringLiteral(R"({"name": "R", %1"paper": {"width": 2100, "length": 1600},
          "margins": {"top": 50, "bottom": 50, "left": 100, "right": 420}, "printIfEmpty": true})")
            .arg(master.isEmpty() ? QString() : QStringLiteral("\"dataSet\": \"%1\", ").arg(master));
    // The four-argument arg() fills all places in one pass, so a %1 inside the caller's JSON stays
    // untouched. The lists go in unescaped: comma-separated elements, or empty text for [].
    return QStringLiteral(R"({"format": "ostrivan-report-template", "version": 1,
      "parameters": [%1], "tables": [%2],
      "layout": {"format": "ostrivan-report-layout", "version": 1, "report": %3, "bands": [%4]}})")
        .arg(parameters, tables, report, bands)
        .toUtf8();
}

}  // namespace ostrivan::test
