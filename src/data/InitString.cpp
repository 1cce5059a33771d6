// SPDX-License-Identifier: Apache-2.0
#include "data/InitString.h"

#include "app/BoundedText.h"
#include "app/Error.h"

namespace ostrivan::data {

namespace {

// Turns an OLE DB connection string into an ordered list of keyword/value pairs and answers
// lookups on it. parse() walks the text once with a single index, reading a keyword up to its '='
// and then a quoted or bare value, and finds an earlier pair through indexOf(), the search that
// the lookups and set() also rest on. Malformed text ends in an exception from formatError(), so
// no half-read result gets out. As the text may hold a password, the messages are built from
// keywords and item numbers instead of values.
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// A match anywhere in the keyword counts, so a longer one such as "Database Password" is covered
// too, while PWD has to be the whole keyword.
bool isPasswordKeyword(const QString& keyword) {
    return keyword.contains(QStringLiteral("password"), Qt::CaseInsensitive) ||
           keyword.compare(QStringLiteral("PWD"), Qt::CaseInsensitive) == 0;
}

Error formatError(const QString& detail) {
    return Error(QStringLiteral("数据库连接字符串的格式不对: %1").arg(detail));
}

// The keywords of the providers the layer maps, as OLE DB spells them.
const QStringList& knownKeywords() {
    static const QStringList keywords{"Provider",
                                      "Data Source",
                                      "Initial Catalog",
                                      "User ID",
                                      "Password",
                                      "PWD",
                                      "UID",
                                      "User",
                                      "Server",
                                      "Database",
                                      "Address",
                                      "Addr",
                                      "Network Address",
                                      "Port",
                                      "Extended Properties",
                                      "Connect Timeout",
                                      "Integrated Security",
                                      "Trusted_Connection",
                                      "Persist Security Info",
                                      "File Name",
                                      "Workstation ID",
                                      "Application Name",
                                      "Auto Translate",
                                      "Packet Size",
                                      "Mode",
                                      "Locale Identifier",
                                      "Use Procedure for Prepare",
                                      "Use Encryption for Data"};
    return keywords;
}

// The known keyword that `text` starts with as a whole word ("Password" of "Password maint_pw"),
// spelled as the list has it, or empty. A text without its "=" may hold a value right after the
// keyword: only the keyword is ever shown of it.
QString leadingKeyword(const QString& text) {
    // The longest match wins, so the list's order does not matter: "user id joe" fits both "User"
    // and "User ID" and gives "User ID". The blank or end required after the match keeps "Porter"
    // from passing as "Port".
    QString best;
    for (const QString& k : knownKeywords())
        if (text.startsWith(k, Qt::CaseInsensitive) && (text.size() == k.size() || isBlank(text[k.size()])) &&
            k.size() > best.size())
            best = k;
    return best;
}

}  // namespace

bool InitString::isKnownKeyword(const QString& keyword) {
    for (const QString& k : knownKeywords())
        if (k.compare(keyword.trimmed(), Qt::CaseInsensitive) == 0) return true;
    return false;
}

InitString InitString::parse(const QString& text) {
    InitString result;
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool afterPassword = false;  // the pair just read was a password
    int item = 0;
    QString previous;  // the keyword before, when it is a known one
    while (i < n) {
        while (i < n && (isBlank(text[i]) || text[i] == u';')) ++i;
        if (i >= n) break;

        // Keyword: up to the first single '='; "==" stands for a literal '='.
        QString keyword;
        bool haveEquals = false;
        while (i < n) {
            const QChar c = text[i];
            if (c == u'=') {
                // Both signs are taken in one step, so "a==b=c" gives the keyword "a=b" and the
                // value "c".
                if (i + 1 < n && text[i + 1] == u'=') {
                    keyword += u'=';
                    i += 2;
                    continue;
                }
                haveEquals = true;
                ++i;
                break;
            }
            if (c == u';') break;
            keyword += c;
            ++i;
        }
        keyword = keyword.trimmed();
        // Text without '=' right after a password is most likely the rest of a password holding
        // a ';': it is never quoted.
        if (!haveEquals && afterPassword && !keyword.isEmpty())
            throw formatError(
                QStringLiteral("密码的值后面有一段没有等号的文字;密码里有分号时,请把整个值放在引号里"));
        ++item;
        if (!haveEquals) {
            // Never the text itself: "Password maint_pw" holds the password.
            if (keyword.isEmpty()) throw formatError(QStringLiteral("有一处缺少关键字和等号"));
            const QString known = leadingKeyword(keyword);
            if (!known.isEmpty()) throw formatError(QStringLiteral("关键字 %1 后面缺少等号").arg(known));
            throw formatError(
                previous.isEmpty()
                    ? QStringLiteral("第 %1 项缺少关键字或等号").arg(item)
                    : QStringLiteral("第 %1 项(%2 之后)缺少关键字或等号").arg(item).arg(previous));
        }
        if (keyword.isEmpty()) throw formatError(QStringLiteral("有一个等号前面没有关键字"));

        while (i < n && isBlank(text[i])) ++i;
        QString value;
        if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
            const QChar quote = text[i++];
            bool closed = false;
            while (i < n) {
                // Inside quotes a doubled quote stands for one, so 'it''s' gives it's. A ';' or
                // the other kind of quote is plain text here, and blanks are kept since nothing
                // trims this value.
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += text[i++];
            }
            if (!closed)
                throw formatError(QStringLiteral("关键字 %1 的值缺少结尾的引号").arg(bounded(keyword)));
            while (i < n && isBlank(text[i])) ++i;
            if (i < n && text[i] != u';')
                throw formatError(
                    QStringLiteral("关键字 %1 的值在结尾的引号后面还有文字").arg(bounded(keyword)));
        } else {
            // A bare value runs to the next ';' or the end of the text, so an '=' inside it needs
            // no doubling. With "Port=;" end equals i and the value is empty.
            const qsizetype end = text.indexOf(u';', i);
            value = text.mid(i, end < 0 ? -1 : end - i).trimmed();
            i = end < 0 ? n : end;
        }

        afterPassword = isPasswordKeyword(keyword);
        // For a known keyword leadingKeyword() returns the list's spelling, "User ID" for "user
        // id". An unknown one leaves this empty, so a message about the next item cannot place it
        // by that word.
        previous = isKnownKeyword(keyword) ? leadingKeyword(keyword) : QString();
        const qsizetype at = result.indexOf(keyword);
        // A repeat overwrites the value in place, so the pair keeps its first position and
        // spelling; a second Provider matches neither branch and is dropped.
        if (at < 0)
            result.pairs_.append({keyword, value});
        else if (keyword.compare(QStringLiteral("Provider"), Qt::CaseInsensitive) != 0)
            result.pairs_[at].value = value;
    }
    return result;
}

qsizetype InitString::indexOf(const QString& keyword) const {
    for (qsizetype i = 0; i < pairs_.size(); ++i)
        if (pairs_[i].keyword.compare(keyword, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// An absent keyword and one with an empty value look alike here; contains() tells them apart.
QString InitString::value(const QString& keyword) const {
    const qsizetype at = indexOf(keyword);
    return at < 0 ? QString() : pairs_[at].value;
}

// Presence decides, not content: for "Initial Catalog=;Database=shop", asked with those two
// keywords in that order, the result is empty, not "shop".
QString InitString::valueOfAny(const QStringList& keywords) const {
    for (const QString& k : keywords)
        if (contains(k)) return value(k);
    return {};
}

QStringList InitString::keywords() const {
    QStringList out;
    for (const Pair& p : pairs_) out << p.keyword;
    return out;
}

// Unlike parse(), this replaces the value of an existing Provider as well.
void InitString::set(const QString& keyword, const QString& value) {
    const qsizetype at = indexOf(keyword);
    if (at < 0)
        pairs_.append({keyword, value});
    else
        pairs_[at].value = value;
}

}  // namespace ostrivan::data
