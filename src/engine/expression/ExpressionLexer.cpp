// SPDX-License-Identifier: Apache-2.0
#include "engine/expression/ExpressionLexer.h"

namespace ostrivan::engine {

namespace {

// QChar::isLetter covers all of Unicode, so a Chinese name is taken as readily as a Latin one.
bool nameStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool namePart(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

}  // namespace

// Each pass of the loop starts on the first character of a token and leaves i just past its last.
// Success always ends the list with an End token, so an empty result can only mean a fault, and
// blank text gives a list of one.
std::vector<Token> lexExpression(const QString& text, int offset, QString* error) {
    std::vector<Token> tokens;
    auto fail = [&](qsizetype at, const QString& what) {
        *error = QStringLiteral("第 %1 个字符%2").arg(offset + at + 1).arg(what);
        return std::vector<Token>{};
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.pos = int(offset + i);
        if (c.isDigit()) {
            qsizetype j = i;
            while (j < n && text[j].isDigit()) ++j;
            if (j < n && text[j] == u'.') {
                ++j;
                // "12." at offset 0 faults at character 4, one past the text, where the digit was
                // due.
                if (j >= n || !text[j].isDigit()) return fail(j, QStringLiteral("处小数点后缺少数字"));
                while (j < n && text[j].isDigit()) ++j;
            }
            // Without this "12ab" would split into a number and a name; it faults at the "a",
            // character 3.
            if (j < n && nameStart(text[j])) return fail(j, QStringLiteral("处数字后面紧跟着字母"));
            t.kind = Token::Number;
            t.text = text.mid(i, j - i);
            i = j;
        } else if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            for (;; ++j) {
                if (j >= n) return fail(i, QStringLiteral("的引号没有配对的引号"));
                if (text[j] == c) {
                    // 'it''s' yields it's: this ++j passes the second quote of the pair, and the
                    // loop's own ++j moves on to the s.
                    if (j + 1 < n && text[j + 1] == c) {
                        t.text += c;
                        ++j;
                        continue;
                    }
                    break;
                }
                t.text += text[j];
            }
            t.kind = Token::Text;
            i = j + 1;
        } else if (nameStart(c) || c == u'?' || c == u'#' || c == u'@') {
            qsizetype j = c == u'?' || c == u'#' || c == u'@' ? i + 1 : i;
            // A plain name has already passed nameStart at j, so this can fail only after ?, # or
            // @, as in "?1".
            if (j >= n || !nameStart(text[j])) return fail(i, QStringLiteral("的“%1”后面缺少名称").arg(c));
            const qsizetype start = j;
            while (j < n && namePart(text[j])) ++j;
            t.kind = c == u'?'   ? Token::Parameter
                     : c == u'#' ? Token::Total
                     : c == u'@' ? Token::Special
                                 : Token::Name;
            t.text = text.mid(start, j - start);
            i = j;
        } else {
            // Pairs are tried before single characters, or "<=" would come out as "<" and "=". A
            // lone "!" is not in the single list and faults.
            static const QString twoChar[] = {QStringLiteral("<="), QStringLiteral(">="),
                                              QStringLiteral("<>"), QStringLiteral("!=")};
            bool found = false;
            for (const QString& s : twoChar)
                if (text.mid(i, 2) == s) {
                    t.text = s;
                    found = true;
                    break;
                }
            if (!found) {
                if (!QStringLiteral("+-*/%&=<>(),.").contains(c))
                    return fail(i, QStringLiteral("的“%1”不是表达式里能用的符号").arg(c));
                t.text = QString(c);
            }
            t.kind = Token::Symbol;
            // Moves on by one or two characters, whichever was matched.
            i += t.text.size();
        }
        tokens.push_back(std::move(t));
    }
    Token end;
    end.kind = Token::End;
    end.pos = int(offset + n);
    tokens.push_back(end);
    return tokens;
}

}  // namespace ostrivan::engine
