// SPDX-License-Identifier: Apache-2.0
#include "engine/FieldText.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

namespace ostrivan::engine {

namespace {

// Turns field values and parameters into the text a report prints. valueText() chooses the path by
// kind: a number first becomes decimal digits, which plainDecimal() prints without a mask and
// formatDecimal() with one, while a date-time goes through a Qt format that dateTimeFormat() makes
// from the mask. Both number formatters split the digits with parseDecimal() and work on the
// characters, so no binary rounding enters at that stage. Input that cannot be read as its kind
// gives an empty string, not an error.
struct Decimal {
    bool negative = false;
    QString intDigits;   // no leading zeros, may be empty
    QString fracDigits;  // as given
};

// Expects a fresh `out`, since digits are appended and the sign is set only when one is present.
// "-007.50" gives negative, "7" and "50"; "0.5" leaves intDigits empty. Exponents and thousands
// separators are refused.
bool parseDecimal(QString text, Decimal& out) {
    text = text.trimmed();
    if (text.isEmpty()) return false;
    qsizetype i = 0;
    if (text[0] == u'-' || text[0] == u'+') {
        out.negative = text[0] == u'-';
        i = 1;
    }
    bool point = false, anyDigit = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' && !point) {
            point = true;
        } else if (c.isDigit() && c.unicode() < 128) {
            // The ASCII test matters because isDigit() also accepts digits of other scripts, while
            // incrementDigits() counts from '0' to '9'.
            anyDigit = true;
            (point ? out.fracDigits : out.intDigits).append(c);
        } else {
            return false;
        }
    }
    if (!anyDigit) return false;
    while (out.intDigits.startsWith(u'0')) out.intDigits.remove(0, 1);
    return true;
}

// Adds one unit in the last place of a digit string; returns true when it carries out.
bool incrementDigits(QString& digits) {
    // "129" becomes "130" with no carry, and "99" becomes "00" with one. An empty string carries
    // too, which is how a mask without decimals rounds straight into the integer part.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] == u'9') {
            digits[i] = u'0';
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
            return false;
        }
    }
    return true;
}

QString groupThousands(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A comma goes in where the digits left are a multiple of three, as in "1,234,567". The
        // digits must come without a sign, which would be counted as one.
        if (i > 0 && (n - i) % 3 == 0) out.append(u',');
        out.append(digits[i]);
    }
    return out;
}

// Floating values become their shortest exact-looking decimal text before any rounding.
QString doubleText(double value) {
    if (!std::isfinite(value)) return {};
    // The 'f' format keeps exponents out, which parseDecimal() would refuse. The shortest text
    // also makes 2.675 round to 2.68 under "0.00", although the stored double lies slightly below
    // it.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

}  // namespace

QString dateTimeFormat(const QString& mask) {
    QString qt = mask;
    qt.replace(QStringLiteral("nn"), QStringLiteral("mm"));
    // "mm" after an hour (h, hh, HH) means minutes in the layouts' notation too
    const qsizetype h = qt.indexOf(u'h', 0, Qt::CaseInsensitive);
    QString result;
    for (qsizetype i = 0; i < qt.size();) {
        // In "yyyy-mm-dd hh:nn" the first h is at 11, so the "mm" at 5 becomes the month "MM", and
        // the one made from "nn" at 14 stays minutes.
        if (qt.mid(i, 2) == u"mm" && !(h >= 0 && i > h)) {
            result += QStringLiteral("MM");
            i += 2;
        } else {
            result += qt[i];
            ++i;
        }
    }
    return result;
}

QString formatDecimal(const QString& decimalText, const QString& mask) {
    Decimal d;
    if (!parseDecimal(decimalText, d)) return {};
    // The digit run of the mask, with text before and after it kept as it stands.
    const QString section = mask.section(u';', 0, 0);
    // The run goes from the first placeholder to the last: "¥#,##0.00元" splits into "¥",
    // "#,##0.00" and "元".
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'0' || c == u'#' || c == u'.' || c == u',') {
            if (first < 0) first = i;
            last = i;
        }
    }
    // A mask without placeholders prints as it stands, whatever the number.
    if (first < 0) return section;
    const QString prefix = section.left(first), suffix = section.mid(last + 1);
    const QString run = section.mid(first, last - first + 1);
    const qsizetype point = run.indexOf(u'.');
    const QString intPart = point < 0 ? run : run.left(point);
    const QString fracPart = point < 0 ? QString() : run.mid(point + 1);
    const bool thousands = intPart.contains(u',');
    // Each 0 is a digit that must print and each # one that may: "0.0#" asks for at least one
    // integer digit and one or two decimals.
    const qsizetype minInt = intPart.count(u'0');
    const qsizetype maxFrac = fracPart.count(u'0') + fracPart.count(u'#');
    const qsizetype minFrac = fracPart.count(u'0');

    QString intDigits = d.intDigits, frac = d.fracDigits;
    if (frac.size() > maxFrac) {
        // Looks only at the first dropped digit, before truncate() removes it. The sign is kept
        // apart, so halves round away from zero: "-999.995" under "#,##0.00" carries through both
        // parts to "-1,000.00".
        const bool roundUp = frac[maxFrac] >= u'5';
        frac.truncate(maxFrac);
        if (roundUp) {
            if (incrementDigits(frac)) {
                if (intDigits.isEmpty()) intDigits = QStringLiteral("0");
                if (incrementDigits(intDigits)) intDigits.prepend(u'1');
            }
        }
    }
    while (frac.size() > minFrac && frac.endsWith(u'0')) frac.chop(1);
    while (frac.size() < minFrac) frac.append(u'0');
    while (intDigits.startsWith(u'0')) intDigits.remove(0, 1);
    while (intDigits.size() < minInt) intDigits.prepend(u'0');
    // Tested after rounding, so that "-0.004" under "0.00" prints "0.00" without a minus.
    const bool zero = QString(intDigits + frac).count(u'0') == intDigits.size() + frac.size();
    // Grouping follows the zero padding, so 12 under "0,000" prints "0,012".
    QString text = thousands ? groupThousands(intDigits) : intDigits;
    if (!frac.isEmpty()) text += u'.' + frac;
    // A mask of only # leaves no digits for zero; it still prints "0".
    if (text.isEmpty()) text = QStringLiteral("0");
    if (d.negative && !zero) text.prepend(u'-');
    // The minus stands between the prefix and the digits, as in "¥-5.00".
    return prefix + text + suffix;
}

QString plainDecimal(const QString& decimalText) {
    Decimal d;
    if (!parseDecimal(decimalText, d)) return {};
    // Zeros are trimmed only after the point: "1200.500" gives "1200.5" and "1200" stays whole.
    // "-0.00" ends as "0", so it gets no minus.
    QString frac = d.fracDigits;
    while (frac.endsWith(u'0')) frac.chop(1);
    QString text = d.intDigits.isEmpty() ? QStringLiteral("0") : d.intDigits;
    if (!frac.isEmpty()) text += u'.' + frac;
    if (d.negative && text != u"0") text.prepend(u'-');
    return text;
}

QString fieldText(const data::DataSet* dataSet, int fieldIndex, const QString& mask,
                  FormattedNumbers* formatted) {
    if (!dataSet || fieldIndex < 0) return {};
    return valueText(dataSet->fieldValue(fieldIndex), dataSet->fieldKind(fieldIndex), mask, formatted);
}

// Never returns Decimal: an exact number held as a string is Text, and valueText() then prints it
// without applying a mask.
data::FieldKind valueKind(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return data::FieldKind::Integer;
        case QMetaType::Double:
        case QMetaType::Float:
            return data::FieldKind::Floating;
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            return data::FieldKind::DateTime;
        case QMetaType::QString:
            return data::FieldKind::Text;
        default:
            return data::FieldKind::Other;
    }
}

QString valueText(const QVariant& value, data::FieldKind kind, const QString& mask,
                  FormattedNumbers* formatted) {
    const bool numeric = kind == data::FieldKind::Integer || kind == data::FieldKind::Decimal ||
                         kind == data::FieldKind::Floating;
    if (numeric) {
        QString digits;
        if (value.isNull() || !value.isValid()) {
            if (mask.isEmpty()) return {};
            // With a mask an empty number prints as zero, "0.00" for example; without one it stays
            // blank.
            digits = QStringLiteral("0");
        } else if (kind == data::FieldKind::Integer) {
            bool ok = false;
            const qlonglong n = value.toLongLong(&ok);
            if (!ok) return {};
            digits = QString::number(n);
        } else if (kind == data::FieldKind::Floating) {
            bool ok = false;
            const double f = value.toDouble(&ok);
            if (!ok) return {};
            digits = doubleText(f);
        } else {
            // Decimals stay text and never pass through a double, which would lose digits beyond
            // about 17.
            digits = value.toString();
        }
        if (mask.isEmpty()) return plainDecimal(digits);
        if (!formatted) return formatDecimal(digits, mask);
        const std::pair<QString, QString> key{mask, digits};
        if (const auto known = formatted->find(key); known != formatted->end()) return known->second;
        // Keeps the cache bounded by emptying it whole once it has passed 4096 entries. Results
        // are returned as copies, so callers are not affected.
        if (formatted->size() > 4096) formatted->clear();
        return formatted->emplace(key, formatDecimal(digits, mask)).first->second;
    }
    if (value.isNull() || !value.isValid()) return {};
    if (kind == data::FieldKind::DateTime) {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid()) return {};
        if (!mask.isEmpty()) return dt.toString(dateTimeFormat(mask));
        // A time of exactly midnight counts as a plain date, so a timestamp at 00:00:00 prints
        // without its time.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    if (!value.canConvert<QString>()) return {};
    // The mask plays no part for text and other kinds.
    return value.toString();
}

}  // namespace ostrivan::engine
