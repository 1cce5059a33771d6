/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "../data/DemoDatabase.h"

#include <memory>
#include <vector>
#include <ostream>

// Readable Qt texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace ostrivan::test {

// A copy of the demo database on one backend, changed by `statements` (views the templates
// read), and a data link file pointing at it (a plain path, as hosts pass it).
class TemplateDatabase {
public:
    TemplateDatabase(Backend backend, const QStringList& statements);
    ~TemplateDatabase();
    TemplateDatabase(const TemplateDatabase&) = delete;
    TemplateDatabase& operator=(const TemplateDatabase&) = delete;

    bool ready() const { return failure_.isEmpty(); }
    const QString& failure() const { return failure_; }
    QString dataLinkFile() const { return dir_.filePath(QStringLiteral("maint.udl")); }
    // Runs SQL on the copy; returns the error, empty on success.
    QString run(const QStringList& statements) const;
    // A single number the copy answers to `sql` (-1 on error).
    long long number(const QString& sql) const;
    // A single text the copy answers to `sql` (empty on error).
    QString text(const QString& sql) const;
    // Every row the copy answers to `sql`, each value as text (none on error).
    std::vector<QStringList> rows(const QString& sql) const;

private:
    Backend backend_;
    QTemporaryDir dir_;
    std::unique_ptr<PostgresCopy> copy_;
    QString database_;  // SQLite file or PostgreSQL database name
    QString failure_;
};

// Puts the shipped template (demo/report/prjsend.rpt) at `target`: written beside it under a name
// of this process's own and renamed, as test programs running side by side may be reading it or
// putting it there too. Fails the test on error.
void installShippedTemplate(const QString& target);

// A report-template document: the template's own keys (parameters, tables: JSON text) around a
// layout whose bands are given as JSON text; paper 210 x 160 mm as the dispatch list's.
QByteArray templateJson(const QString& parameters, const QString& tables, const QString& master,
                        const QString& bands);

}  // namespace ostrivan::test
