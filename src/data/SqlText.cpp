#include "data/SqlText.h"

namespace ostrivan::data {

namespace {

// The length of a PostgreSQL dollar quote's opening tag at `i` ("$$", "$body$"), or 0 ("$1" is a
// parameter, not a quote).
qsizetype dollarTagAt(const QString& sql, qsizetype i) {
    qsizetype j = i + 1;
    if (j < sql.size() && (sql[j].isLetter() || sql[j] == u'_'))
        while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == u'_')) ++j;
    return j < sql.size() && sql[j] == u'$' ? j + 1 - i : 0;
}

}  // namespace

SqlShape scanSql(const QString& sql) {
    SqlShape shape;
    bool ended = false;  // a ";" was seen: only blanks and comments may follow
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-') {
            while (i < sql.size() && sql[i] != u'\n') ++i;
            continue;
        }
        if (c == u'/' && i + 1 < sql.size() && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 1;
            continue;
        }
        if (c.isSpace()) continue;
        if (ended) {
            shape.moreThanOne = true;
            break;
        }
        if (c.isLetter() || c == u'_') {
            // PostgreSQL names may hold "$" after their first character.
            qsizetype j = i;
            while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'$')) ++j;
            shape.words << sql.mid(i, j - i).toUpper();
            i = j - 1;
        } else if (const qsizetype tag = c == u'$' ? dollarTagAt(sql, i) : 0) {
            // A dollar-quoted text runs to the next copy of its tag.
            const qsizetype close = sql.indexOf(QStringView(sql).mid(i, tag), i + tag);
            const qsizetype stop = close < 0 ? sql.size() : close;
            for (qsizetype k = i + tag; k < stop; ++k) {
                if (sql[k] == u'?') shape.markInDollarQuote = true;
                if (sql[k] == u':' && k + 1 < stop && (sql[k + 1].isLetterOrNumber() || sql[k + 1] == u'_') &&
                    sql[k - 1] != u':')
                    shape.nameInDollarQuote = true;
            }
            i = close < 0 ? sql.size() : close + tag - 1;
        } else if (c == u'\'' || c == u'"' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            // PostgreSQL's E'...' takes backslash escapes: E'it\'s' is one text.
            const bool escapes = c == u'\'' && !shape.words.isEmpty() && shape.words.last() == u"E" &&
                                 i > 0 && (sql[i - 1] == u'E' || sql[i - 1] == u'e');
            if (escapes) shape.words.removeLast();
            for (++i; i < sql.size() && sql[i] != close; ++i)
                if (escapes && sql[i] == u'\\') ++i;
        } else if (c == u'?') {
            shape.marks << i;
        } else if (c == u';') {
            ended = true;
            shape.end = i;
        }
    }
    return shape;
}

}  // namespace ostrivan::data
