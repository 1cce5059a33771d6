// SPDX-License-Identifier: Apache-2.0
// Any bytes as a data link file: reading and mapping never crash, and a refusal never shows the
// password it was given, also one the parser never took for one (written without its "=").
#include <cstdint>
#include <cstdlib>

#include <QStringList>

#include "app/Error.h"
#include "data/ConnectionSettings.h"
#include "data/DataLinkFile.h"
#include "data/InitString.h"

namespace {

// A password written without its "=" ("Password maint_pw"), which the parser never takes for one:
// what follows the keyword in such a piece. Only in text without quotes, where every ";" ends a
// piece as it does for the parser.
QStringList passwordsWithoutEquals(const QString& text) {
    QStringList found;
    if (text.contains(u'"') || text.contains(u'\'')) return found;
    for (QString piece : text.split(u';')) {
        piece = piece.trimmed();
        if (piece.contains(u'=')) continue;
        for (const QString& keyword : {QStringLiteral("Password"), QStringLiteral("PWD")}) {
            if (!piece.startsWith(keyword, Qt::CaseInsensitive) || piece.size() <= keyword.size() ||
                !piece[keyword.size()].isSpace())
                continue;
            const QString rest = piece.mid(keyword.size()).trimmed();
            // Short values, and keywords' own names, are words any message may hold.
            if (rest.size() >= 4 && !ostrivan::data::InitString::isKnownKeyword(rest)) found << rest;
        }
    }
    return found;
}

// A message may name the password keywords ("关键字 Password 后面缺少等号"): a secret that is only
// a piece of such a name ("Passw") is not shown by it, so the names are taken out first (but for
// a secret that holds a name itself).
bool shows(const QString& message, const QStringList& secrets) {
    const QStringList keywords{QStringLiteral("Password"), QStringLiteral("PWD")};
    QString withoutKeywords = message;
    for (const QString& keyword : keywords) withoutKeywords.remove(keyword, Qt::CaseInsensitive);
    for (const QString& secret : secrets) {
        bool holdsKeyword = false;
        for (const QString& keyword : keywords) holdsKeyword |= secret.contains(keyword, Qt::CaseInsensitive);
        if ((holdsKeyword ? message : withoutKeywords).contains(secret)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostrivan;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString text;
    try {
        text = data::DataLinkFile::initStringOf(bytes, QStringLiteral("c:\\fuzz.udl"));
    } catch (const Error&) {
        return 0;
    }
    QStringList secrets = passwordsWithoutEquals(text);
    try {
        const data::InitString init = data::InitString::parse(text);
        const QString password = init.valueOfAny({QStringLiteral("Password"), QStringLiteral("PWD")});
        if (password.size() >= 4) secrets << password;
        data::ConnectionSettings::fromInitString(init, QStringLiteral("/nonexistent"));
    } catch (const Error& e) {
        if (shows(e.message(), secrets)) std::abort();
    }
    return 0;
}
