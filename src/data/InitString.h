/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace ostrivan::data {

// The keyword/value pairs of an OLE DB initstring ("Provider=SQLOLEDB.1;Data Source=srv;...").
// Keywords are matched without regard to case; a repeated keyword keeps its last value, except
// Provider, which keeps its first, as OLE DB does.
class InitString {
public:
    // Throws ostrivan::Error naming the keyword (never a value) when the text is malformed; a text
    // without its "=" is named by the known keyword it starts with, else by its place.
    static InitString parse(const QString& text);
    // One of the keywords of the providers the layer maps ("Password", "user id").
    static bool isKnownKeyword(const QString& keyword);

    bool contains(const QString& keyword) const { return indexOf(keyword) >= 0; }
    // Value of the keyword, or an empty string when it is absent.
    QString value(const QString& keyword) const;
    // The first of `keywords` that is present ("Initial Catalog", "Database"), else empty.
    QString valueOfAny(const QStringList& keywords) const;
    // Keywords as written, in order of first appearance.
    QStringList keywords() const;
    // Sets or replaces a value (used to lay a connection string's own keys over a file's).
    void set(const QString& keyword, const QString& value);

private:
    struct Pair {
        QString keyword;
        QString value;
    };
    qsizetype indexOf(const QString& keyword) const;
    QList<Pair> pairs_;
};

}  // namespace ostrivan::data
