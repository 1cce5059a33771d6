// SPDX-License-Identifier: Apache-2.0
#include "app/LocaleText.h"

#include <iconv.h>
#include <langinfo.h>

#include <QList>
#include <cstring>
#include <vector>

namespace ostrivan {

namespace {

// The locale's encoding, or empty when it is UTF-8 or plain ASCII (nothing to convert: the C
// locale's output is read by terminals as UTF-8 these days).
QByteArray localeCharset() {
    const char* cs = nl_langinfo(CODESET);
    if (!cs || !*cs || std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "ANSI_X3.4-1968") == 0) return {};
    return QByteArray(cs);
}

// The whole text converted, or false when iconv cannot do it.
bool convertAll(const QByteArray& to, const QByteArray& from, const QByteArray& text, QByteArray* out) {
    const iconv_t cd = iconv_open(to.constData(), from.constData());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::vector<char> buffer(static_cast<size_t>(text.size()) * 4 + 16);
    char* in = const_cast<char*>(text.constData());
    size_t inLeft = static_cast<size_t>(text.size());
    char* o = buffer.data();
    size_t oLeft = buffer.size();
    const bool ok = iconv(cd, &in, &inLeft, &o, &oLeft) != static_cast<size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &o, &oLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (ok) *out = QByteArray(buffer.data(), static_cast<qsizetype>(o - buffer.data()));
    return ok;
}

}  // namespace

QByteArray toLocaleText(const QString& text) {
    const QByteArray charset = localeCharset();
    if (charset.isEmpty()) return text.toUtf8();
    const iconv_t cd = iconv_open(charset.constData(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return text.toUtf8();
    QByteArray local;
    // Character by character, so one the encoding lacks is named (<U+00DF>) and the rest stays.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QByteArray one = text.mid(i, width).toUtf8();
        char buffer[16];
        char* in = one.data();
        size_t inLeft = static_cast<size_t>(one.size());
        char* o = buffer;
        size_t oLeft = sizeof buffer;
        if (iconv(cd, &in, &inLeft, &o, &oLeft) != static_cast<size_t>(-1))
            local.append(buffer, static_cast<qsizetype>(o - buffer));
        else
            local.append(QStringLiteral("<U+%1>")
                             .arg(QString::number(text.mid(i, width).toUcs4().value(0), 16).toUpper(), 4, u'0')
                             .toLatin1());
        i += width;
    }
    iconv_close(cd);
    return local;
}

QString fromLocaleText(const char* bytes) {
    if (!bytes) return {};
    const QByteArray text(bytes);
    const QByteArray charset = localeCharset();
    QByteArray utf8;
    if (charset.isEmpty() || !convertAll("UTF-8", charset, text, &utf8)) return QString::fromUtf8(text);
    return QString::fromUtf8(utf8);
}

}  // namespace ostrivan
