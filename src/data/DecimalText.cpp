// SPDX-License-Identifier: Apache-2.0
#include "data/DecimalText.h"

#include <QRegularExpression>

namespace ostrivan::data {

// True when `t` is already the normal form below: ASCII digits, an optional '-', no leading
// zeros, a fraction (if any) not ending in zero, and not "-0". Numbers from the drivers mostly are.
bool isNormalDecimal(const QString& t) {
    const qsizetype n = t.size();
    qsizetype i = t.startsWith(u'-') ? 1 : 0;
    const qsizetype digits = i;
    while (i < n && t[i] >= u'0' && t[i] <= u'9') ++i;
    const qsizetype whole = i - digits;
    if (whole == 0 || (whole > 1 && t[digits] == u'0')) return false;
    if (i == n) return !(digits == 1 && whole == 1 && t[1] == u'0');  // "-0"
    if (t[i] != u'.') return false;
    const qsizetype fraction = ++i;
    while (i < n && t[i] >= u'0' && t[i] <= u'9') ++i;
    return i == n && i > fraction && t[n - 1] != u'0';
}

// Exact decimal text without a '+', leading zeros, trailing fraction zeros or "-0".
QString normalDecimal(const QString& text) {
    if (isNormalDecimal(text)) return text;
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?)0*(\\d*)(?:\\.(\\d*))?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty() && !text.contains(u'0')))
        return text.trimmed();
    QString whole = m.captured(2), fraction = m.captured(3);
    while (fraction.endsWith(u'0')) fraction.chop(1);
    if (whole.isEmpty()) whole = QStringLiteral("0");
    QString out = whole + (fraction.isEmpty() ? QString() : u'.' + fraction);
    if (m.captured(1) == u"-" && out != u"0") out.prepend(u'-');
    return out;
}

// "-$1,234.56" as the decimal text "-1234.56".
QVariant moneyValue(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return {};
    QString text = v.toString();
    text.remove(u'$');
    text.remove(u',');
    return QVariant(normalDecimal(text));
}

}  // namespace ostrivan::data
