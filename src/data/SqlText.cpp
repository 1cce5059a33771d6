// SPDX-License-Identifier: Apache-2.0
#include "data/SqlText.h"

namespace ostrivan::data {

namespace {

bool isLineEnd(QChar c, SqlDialect dialect) {
    // SQLite's tokenizer ends a "--" comment at a line feed only; the servers at either.
    return c == u'\n' || (dialect != SqlDialect::SQLite && c == u'\r');
}

bool isNameCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// The length of a PostgreSQL dollar quote's opening tag at `i` ("$$", "$body$"), or 0 ("$1" is a
// parameter, not a quote).
qsizetype dollarTagAt(const QString& sql, qsizetype i) {
    qsizetype j = i + 1;
    if (j < sql.size() && (sql[j].isLetter() || sql[j] == u'_'))
        while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == u'_')) ++j;
    return j < sql.size() && sql[j] == u'$' ? j + 1 - i : 0;
}

// Where the comment that opens at `i` ("/*") ends (at its "/"), or -1 when it runs to the end.
qsizetype commentEnd(const QString& sql, qsizetype i, bool nested) {
    int depth = 0;
    for (qsizetype k = i; k + 1 < sql.size(); ++k) {
        if (sql[k] == u'/' && sql[k + 1] == u'*' && (nested || depth == 0)) {
            ++depth;
            ++k;
        } else if (sql[k] == u'*' && sql[k + 1] == u'/') {
            if (--depth == 0) return k + 1;
            ++k;
        }
    }
    return -1;
}

// Where the quoted text or name that opens at `i` ends (at its closing `close`), or -1. A doubled
// `close` stands for itself; `escapes`: a backslash takes the character after it.
qsizetype quoteEnd(const QString& sql, qsizetype i, QChar close, bool doubles, bool escapes) {
    for (qsizetype k = i + 1; k < sql.size(); ++k) {
        const QChar c = sql[k];
        if (escapes && c == u'\\') {
            ++k;
            continue;
        }
        if (c != close) continue;
        if (doubles && k + 1 < sql.size() && sql[k + 1] == close) {
            ++k;
            continue;
        }
        return k;
    }
    return -1;
}

// A PostgreSQL '...' ends where standard_conforming_strings (on) says; where the same text read
// with backslash escapes (off) would end elsewhere, what follows is the setting's to decide.
qsizetype plainTextEnd(const QString& sql, qsizetype i, bool* settingDependent) {
    const qsizetype end = quoteEnd(sql, i, u'\'', true, false);
    if (quoteEnd(sql, i, u'\'', true, true) != end) *settingDependent = true;
    return end;
}

}  // namespace

SqlShape scanSql(const QString& sql, SqlDialect dialect) {
    const bool postgres = dialect == SqlDialect::PostgreSQL;
    const bool sqlite = dialect == SqlDialect::SQLite;
    SqlShape shape;
    bool ended = false;  // a ";" was seen: only blanks and comments may follow
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && !isLineEnd(sql[i], dialect)) ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = commentEnd(sql, i, !sqlite);
            if (end < 0) {
                shape.unterminated = true;
                break;
            }
            i = end;
            continue;
        }
        if (c.isSpace()) continue;
        if (ended) {
            shape.moreThanOne = true;
            break;
        }
        qsizetype close = -2;  // where a quoted text or name that opens here ends; -2: none opens
        if (c.isLetter() || c == u'_') {
            qsizetype j = i;
            while (j < n && isNameCharacter(sql[j])) ++j;
            const QString word = sql.mid(i, j - i).toUpper();
            // A prefix right before a quote belongs to the quoted text: E'...', N'...', X'...',
            // B'...', U&'...', U&"...".
            const bool ampersand = postgres && word == u"U" && j + 1 < n && sql[j] == u'&' &&
                                   (sql[j + 1] == u'\'' || sql[j + 1] == u'"');
            const qsizetype quote = ampersand ? j + 1 : j;
            static const QStringList prefixes{"E", "N", "X", "B", "U"};
            if (quote < n && (sql[quote] == u'\'' || (ampersand && sql[quote] == u'"')) &&
                prefixes.contains(word)) {
                if (postgres && word == u"E")
                    close = quoteEnd(sql, quote, u'\'', true, true);
                else if (postgres && sql[quote] == u'\'' && word != u"U")
                    close = plainTextEnd(sql, quote, &shape.settingDependent);
                else
                    close = quoteEnd(sql, quote, sql[quote], true, false);
            } else {
                shape.words << word;
                i = j - 1;
            }
        } else if (const qsizetype tag = postgres && c == u'$' ? dollarTagAt(sql, i) : 0) {
            // A dollar-quoted text runs to the next copy of its tag.
            const qsizetype found = sql.indexOf(QStringView(sql).mid(i, tag), i + tag);
            const qsizetype stop = found < 0 ? n : found;
            for (qsizetype k = i + tag; k < stop; ++k) {
                if (sql[k] == u'?') shape.markInDollarQuote = true;
                if (sql[k] == u':' && k + 1 < stop && (sql[k + 1].isLetterOrNumber() || sql[k + 1] == u'_') &&
                    sql[k - 1] != u':')
                    shape.nameInDollarQuote = true;
            }
            close = found < 0 ? -1 : found + tag - 1;
        } else if (c == u'\'') {
            close = postgres ? plainTextEnd(sql, i, &shape.settingDependent) : quoteEnd(sql, i, c, true, false);
        } else if (c == u'"') {
            close = quoteEnd(sql, i, c, true, false);
        } else if (c == u'[' && !postgres) {
            close = quoteEnd(sql, i, QChar(u']'), !sqlite, false);
        } else if (c == u'`' && sqlite) {
            close = quoteEnd(sql, i, c, true, false);
        } else if (c == u'?') {
            shape.marks << i;
        } else if (c == u';') {
            ended = true;
            shape.end = i;
        }
        if (close == -1) {
            shape.unterminated = true;
            break;
        }
        if (close >= 0) i = close;
    }
    return shape;
}

bool declarableQuery(const QString& sql) {
    const SqlShape shape = scanSql(sql, SqlDialect::PostgreSQL);
    if (shape.end >= 0 || shape.unterminated || shape.settingDependent || shape.words.isEmpty()) return false;
    static const QStringList queries{"SELECT", "VALUES", "TABLE", "WITH"};
    static const QStringList writing{"INTO", "INSERT", "UPDATE", "DELETE", "MERGE"};
    if (!queries.contains(shape.words.first())) return false;
    for (const QString& word : shape.words)
        if (writing.contains(word)) return false;
    // The first thing the server reads must be that word (or a "(" before it), not a number, an
    // operator or a quoted text the reader passed over.
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        if (sql[i].isSpace() || sql[i] == u'(') {
            ++i;
        } else if (sql[i] == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && !isLineEnd(sql[i], SqlDialect::PostgreSQL)) ++i;
        } else if (sql[i] == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            i = commentEnd(sql, i, true) + 1;
        } else {
            break;
        }
    }
    return QStringView(sql).mid(i).startsWith(shape.words.first(), Qt::CaseInsensitive);
}

SqlDialect dialectOf(const QString& driverName, const QString& serverName) {
    if (driverName == u"QPSQL" || serverName == u"PostgreSQL") return SqlDialect::PostgreSQL;
    if (driverName == u"QSQLITE") return SqlDialect::SQLite;
    return SqlDialect::SqlServer;
}

}  // namespace ostrivan::data
