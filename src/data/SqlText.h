#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace ostrivan::data {

// What a statement holds outside quoted texts ('...', PostgreSQL's $$...$$ and $tag$...$tag$),
// quoted names ("...", [...]) and comments (-- and /* */): its words, its "?" marks, and where a ";"
// ends it.
struct SqlShape {
    QStringList words;               // upper case, in order
    QList<qsizetype> marks;          // where each "?" stands
    qsizetype end = -1;              // where the ";" that ends the statement stands, or -1
    bool moreThanOne = false;        // something other than blanks and comments follows that ";"
    bool markInDollarQuote = false;  // a dollar-quoted text holds a "?"
    bool nameInDollarQuote = false;  // a dollar-quoted text holds a ":name" ("10:30" too)
};

SqlShape scanSql(const QString& sql);

}  // namespace ostrivan::data
