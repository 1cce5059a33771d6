// SPDX-License-Identifier: Apache-2.0
#include "engine/expression/ExpressionEvaluator.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>

#include "app/BoundedText.h"
#include "app/Error.h"
#include "engine/FieldText.h"

namespace ostrivan::engine {

namespace {

// "1.23456789012346e+17" as plain decimal digits: "123456789012346000".
QString withoutExponent(const QString& g) {
    // The text must hold an "e". Digits and exponent are taken apart, then the decimal point is
    // placed anew by counting digits.
    const qsizetype e = g.indexOf(u'e');
    const bool negative = g.startsWith(u'-');
    QString digits = g.mid(negative ? 1 : 0, e - (negative ? 1 : 0));
    const int exponent = g.mid(e + 1).toInt();
    const qsizetype point = digits.indexOf(u'.');
    qsizetype whole = point < 0 ? digits.size() : point;
    digits.remove(u'.');
    // `whole` is how many digits stand before the point; zero or less means leading zeros. For
    // "-1.5e-07" the digits are "15" and whole is 1 - 7 = -6, so six zeros follow "0." and the
    // result is -0.00000015.
    whole += exponent;
    if (whole <= 0)
        digits = QStringLiteral("0.") + QString(-whole, u'0') + digits;
    else if (whole >= digits.size())
        digits += QString(whole - digits.size(), u'0');
    else
        digits.insert(whole, u'.');
    return plainDecimal((negative ? QStringLiteral("-") : QString()) + digits);
}

QString numberText(double v) {
    if (v == 0) return QStringLiteral("0");  // also -0
    // Whole numbers (row numbers, counts) the quick way; the same text as below.
    if (std::abs(v) < 1e15 && v == std::trunc(v)) return QString::number(qint64(v));
    // At most 15 significant digits, however large or small: a double holds no more for sure.
    const QString s = QString::number(v, 'g', 15);
    // The 'g' form uses an exponent only for very large or very small figures; others are already
    // plain.
    return s.contains(u'e') ? withoutExponent(s) : s;
}


// A number where an integer is needed (a year, a count of days): out-of-range values are held at
// the ends, so no conversion overflows; NaN is 0.
int wholeNumber(double v) {
    // Must come first: clamp would hand NaN through, and converting that to int is undefined.
    if (std::isnan(v)) return 0;
    // Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. The ends of one billion either way fit
    // an int.
    return int(std::clamp(std::trunc(v), -1e9, 1e9));
}

// Walks the checked tree and computes a value from each node. It relies on the slots and function
// ids that the checker stored. Values of type Any passed the checker untested, so number(),
// truth() and date() convert them where they are used, or throw an Error that names the node's
// position.
class Evaluator {
public:
    explicit Evaluator(const ExpressionContext& context) : context_(context) {}

    Value eval(const ExprNode& n) const {
        switch (n.kind) {
            case ExprNode::Literal:
                return n.value;
            case ExprNode::Field:
                return context_.field(n.slot);
            case ExprNode::Parameter:
                return context_.parameter(n.slot);
            case ExprNode::Total:
                return context_.total(n.slot);
            case ExprNode::SpecialValue:
                return context_.special(n.special);
            case ExprNode::Unary: {
                const Value v = eval(*n.args[0]);
                // Handled before the NULL test because NULL counts as false here: not NULL is
                // true, while -NULL is NULL.
                if (n.op == 'n') return Value::ofBoolean(!truth(*n.args[0], v));
                if (v.isNull()) return {};
                // The result holds only the double; a field's exact decimal text does not survive
                // arithmetic.
                return Value::ofNumber(-number(*n.args[0], v));
            }
            case ExprNode::Binary:
                return binary(n);
            case ExprNode::If:
                // Only the chosen branch is evaluated, so an error in the other one does not
                // arise. A NULL condition takes the else branch.
                return truth(*n.args[0], eval(*n.args[0])) ? eval(*n.args[1]) : eval(*n.args[2]);
            case ExprNode::Call:
                return call(n);
        }
        return {};
    }

private:
    [[noreturn]] static void fail(const ExprNode& n, const QString& what) {
        throw Error(QStringLiteral("第 %1 个字符%2").arg(n.pos + 1).arg(what));
    }
    // A value of a type known only at run time, taken as what its place needs.
    static double number(const ExprNode& n, const Value& v) {
        if (v.type == ValueType::Number) return v.number;
        // A field may deliver its number as text: " 12.5 " counts as 12.5. The C locale keeps the
        // point as decimal sign whatever the machine's settings.
        if (v.type == ValueType::Text) {
            bool ok = false;
            const double d = QLocale::c().toDouble(v.text.trimmed(), &ok);
            if (ok) return d;
        }
        // Booleans, dates and NULL end here as well, so callers deal with NULL beforehand.
        fail(n, QStringLiteral("处的值“%1”不是数").arg(bounded(plainText(v))));
    }
    static bool truth(const ExprNode& n, const Value& v) {
        if (v.type == ValueType::Boolean) return v.boolean;
        if (v.isNull()) return false;
        // Any number but 0 is true. Texts and dates are errors, even the text "true".
        if (v.type == ValueType::Number) return v.number != 0;
        fail(n, QStringLiteral("处的值“%1”不是真假值").arg(bounded(plainText(v))));
    }
    // Lets the text functions take any value: len() of a field that turns out to be the number 123
    // is 3.
    static QString text(const Value& v) { return plainText(v); }
    // A value as "&" and text() show it; a number that 15 significant digits do not hold is an
    // error, never a silently rounded figure.
    static QString shown(const ExprNode& n, const Value& v) {
        // A number that carries its exact text is exempt, since that text is shown and not the
        // double. A computed 1234567890123456 has 16 digits and fails.
        if (v.type == ValueType::Number && v.text.isEmpty() && !fitsFifteenDigits(v.number))
            fail(n, QStringLiteral("处的值超过 15 位有效数字,无法准确显示"));
        return plainText(v);
    }
    // The result of + - * / on two numbers: one of 1e15 or more that the double could not hold
    // exactly has lost digits of its whole part, an error rather than a wrong figure.
    static Value arithmetic(const ExprNode& n, double result, double error) {
        // Below 1e15 rounding is accepted, so 0.1 + 0.2 passes. From there on the error must be
        // exactly zero: 1e16 + 2 passes, but 1e16 + 1 is stored as 1e16 with an error of 1 and
        // fails. An infinite result fails too.
        if (std::abs(result) >= 1e15 && (error != 0 || std::isinf(result)))
            fail(n, QStringLiteral("处的结果超过 15 位有效数字,无法准确计算"));
        return Value::ofNumber(result);
    }
    // The rounding error of x + y (Knuth's two-sum).
    static double sumError(double x, double y, double sum) {
        // For x = 1e16 and y = 1 the sum is 1e16, so yy is 0 and the result is 0 + 1 = 1, the part
        // that was lost. The grouping must stay as it is: simplified as algebra the whole
        // expression would be zero.
        const double yy = sum - x;
        return (x - (sum - yy)) + (y - yy);
    }
    // Accepts a date, or a text in ISO form, tried first as a date-time and then as a bare date at
    // midnight. Numbers and Booleans are errors.
    static QDateTime date(const ExprNode& n, const Value& v) {
        if (v.type == ValueType::Date) return v.dateTime();
        if (v.type == ValueType::Text) {
            QDateTime d = QDateTime::fromString(v.text.trimmed(), Qt::ISODate);
            if (!d.isValid()) d = QDateTime(QDate::fromString(v.text.trimmed(), Qt::ISODate), QTime(0, 0));
            if (d.isValid()) return d;
        }
        fail(n, QStringLiteral("处的值“%1”不是日期").arg(bounded(plainText(v))));
    }

    // -1, 0, 1; the two are not NULL.
    static int compare(const ExprNode& n, const Value& a, const Value& b) {
        // One typed side decides how the other is read, in the order number, date, Boolean. The
        // text "10" against the number 9 compares as 10 > 9, but the texts "10" and "9" compare by
        // characters, so "10" comes first.
        if (a.type == ValueType::Number || b.type == ValueType::Number) {
            const double x = number(*n.args[0], a), y = number(*n.args[1], b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        if (a.type == ValueType::Date || b.type == ValueType::Date) {
            const QDateTime x = date(*n.args[0], a), y = date(*n.args[1], b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        if (a.type == ValueType::Boolean || b.type == ValueType::Boolean) {
            // False sorts before true.
            const bool x = truth(*n.args[0], a), y = truth(*n.args[1], b);
            return int(x) - int(y);
        }
        // Compares character codes: case matters and no locale's sorting rules apply.
        const int c = a.text.compare(b.text);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }

    Value binary(const ExprNode& n) const {
        // `and` and `or` are handled before the operands are evaluated below, so the right side
        // runs only when the left has not settled the result. NULL counts as false, and the result
        // is a Boolean, not NULL.
        if (n.op == 'a') {
            return Value::ofBoolean(truth(*n.args[0], eval(*n.args[0])) &&
                                    truth(*n.args[1], eval(*n.args[1])));
        }
        if (n.op == 'o') {
            return Value::ofBoolean(truth(*n.args[0], eval(*n.args[0])) ||
                                    truth(*n.args[1], eval(*n.args[1])));
        }
        const Value a = eval(*n.args[0]), b = eval(*n.args[1]);
        // Comes before the NULL rule so that NULL joins as an empty text instead of making the
        // whole result NULL.
        if (n.op == '&') return Value::ofText(shown(*n.args[0], a) + shown(*n.args[1], b));
        // Arithmetic with NULL gives NULL, but a comparison gives false: both x = NULL and x <>
        // NULL are false, so only isNull() can detect NULL.
        if (a.isNull() || b.isNull()) {
            switch (n.op) {
                case '+':
                case '-':
                case '*':
                case '/':
                case '%':
                    return {};
                default:
                    return Value::ofBoolean(false);
            }
        }
        switch (n.op) {
            case '+':
            case '-': {
                // Subtraction is done as adding the negated right side, so sumError() serves both
                // operators.
                const double x = number(*n.args[0], a), y = n.op == '+' ? number(*n.args[1], b) : -number(*n.args[1], b);
                const double r = x + y;
                return arithmetic(n, r, sumError(x, y, r));
            }
            case '*': {
                const double x = number(*n.args[0], a), y = number(*n.args[1], b), r = x * y;
                // fma rounds only once, so this is exactly what the product lost: 0 for 1e8 * 1e8,
                // which therefore passes even though it is 1e16.
                return arithmetic(n, r, std::fma(x, y, -r));
            }
            case '/':
            case '%': {
                const double x = number(*n.args[0], a), y = number(*n.args[1], b);
                // Dividing by zero gives NULL, for % as well, and not an error or an infinity.
                if (y == 0) return {};
                // The result takes the sign of the left side: -7 % 3 is -1. fmod is exact, so
                // arithmetic() is not needed.
                if (n.op == '%') return Value::ofNumber(std::fmod(x, y));
                const double r = x / y;
                // What r * y misses of x, which is zero only when the quotient is exact. 10 / 3 is
                // small and passes; 1e16 / 3 is above 1e15 and inexact, so it fails.
                return arithmetic(n, r, std::fma(r, y, -x));
            }
            case '=':
                return Value::ofBoolean(compare(n, a, b) == 0);
            case '!':
                return Value::ofBoolean(compare(n, a, b) != 0);
            case '<':
                return Value::ofBoolean(compare(n, a, b) < 0);
            case '>':
                return Value::ofBoolean(compare(n, a, b) > 0);
            case 'l':
                return Value::ofBoolean(compare(n, a, b) <= 0);
            case 'g':
                return Value::ofBoolean(compare(n, a, b) >= 0);
            default:
                return {};
        }
    }

    // Rounds the figure's decimal text and not its binary value: 1.005 goes in as "1.005",
    // although the double lies slightly below it. Two digits make the mask "0.00". Digits are held
    // to 0 to 15, so a negative count rounds to a whole number.
    static Value rounded(double x, int digits) {
        digits = std::clamp(digits, 0, 15);
        const QString mask = digits == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(digits, u'0');
        return Value::ofNumber(QLocale::c().toDouble(formatDecimal(numberText(x), mask)));
    }

    // Works in three steps: evaluate the arguments, answer the functions that accept NULL, then
    // apply the common NULL rule before the rest. A new function that must see NULL belongs in the
    // first switch. Every argument is evaluated, so the default of ifNull() runs even when it is
    // not used.
    Value call(const ExprNode& n) const {
        // At most three arguments (the checker saw to it): no allocation per call.
        std::array<Value, 3> args;
        const size_t count = std::min(n.args.size(), args.size());
        for (size_t i = 0; i < count; ++i) args[i] = eval(*n.args[i]);
        // Needs at least one argument, which holds for each function in the checker's table.
        const ExprNode& first = *n.args[0];
        switch (n.function) {
            case Function::IsNull:
                return Value::ofBoolean(args[0].isNull());
            case Function::IfNull:
                return args[0].isNull() ? args[1] : args[0];
            case Function::Text:
                // Passes the call node itself, so a figure with too many digits is reported at the
                // start of text(...). NULL becomes an empty text.
                return Value::ofText(shown(n, args[0]));
            default:
                break;
        }
        // From here on one NULL argument makes the result NULL, or an empty text for format(), so
        // the cases below need no NULL tests.
        for (size_t i = 0; i < count; ++i)
            if (args[i].isNull()) return n.function == Function::Format ? Value::ofText({}) : Value{};
        switch (n.function) {
            case Function::Year:
                return Value::ofNumber(date(first, args[0]).date().year());
            case Function::Month:
                return Value::ofNumber(date(first, args[0]).date().month());
            case Function::Day:
                return Value::ofNumber(date(first, args[0]).date().day());
            case Function::Hour:
                return Value::ofNumber(date(first, args[0]).time().hour());
            case Function::Minute:
                return Value::ofNumber(date(first, args[0]).time().minute());
            case Function::Weekday:
                // Counts from 1 for Monday to 7 for Sunday.
                return Value::ofNumber(date(first, args[0]).date().dayOfWeek());
            case Function::Date: {
                // The parts are cut to whole numbers, and a day that does not exist, such as
                // date(2024, 2, 30), gives NULL instead of an error.
                const QDate d(wholeNumber(number(first, args[0])), wholeNumber(number(*n.args[1], args[1])),
                              wholeNumber(number(*n.args[2], args[2])));
                return d.isValid() ? Value::ofDate(QDateTime(d, QTime(0, 0))) : Value{};
            }
            case Function::AddDays:
                // A date moved out of Qt's range becomes invalid, which ofDate() turns into NULL.
                return Value::ofDate(date(first, args[0]).addDays(wholeNumber(number(*n.args[1], args[1]))));
            case Function::AddMonths:
                // A day missing from the target month falls back to its last one: 2024-01-31 plus
                // one month is 2024-02-29.
                return Value::ofDate(
                    date(first, args[0]).addMonths(wholeNumber(number(*n.args[1], args[1]))));
            case Function::DaysBetween:
                // Counts calendar days and ignores the time: from 23:00 to 01:00 the next day is
                // 1. Negative when the second date is earlier.
                return Value::ofNumber(
                    double(date(first, args[0]).date().daysTo(date(*n.args[1], args[1]).date())));
            case Function::Format: {
                const QString mask = text(args[1]);
                const Value& x = args[0];
                // Only a real date value takes a date mask; a text that looks like a date goes on
                // to number() below and fails there.
                if (x.type == ValueType::Date)
                    return Value::ofText(x.dateTime().toString(dateTimeFormat(mask)));
                // A field's exact text is formatted directly, so a decimal with more digits than a
                // double holds keeps them all. Computed figures have no such text and must pass
                // the digit test below.
                if (x.type == ValueType::Number && !x.text.isEmpty())
                    return Value::ofText(context_.formatNumber(x.text, mask));
                const double figure = number(first, x);
                if (!fitsFifteenDigits(figure)) fail(first, QStringLiteral("处的值超过 15 位有效数字,无法准确显示"));
                return Value::ofText(context_.formatNumber(numberText(figure), mask));
            }
            case Function::Round:
                // Without a second argument it rounds to a whole number.
                return rounded(number(first, args[0]),
                               count > 1 ? wholeNumber(number(*n.args[1], args[1])) : 0);
            case Function::Abs:
                return Value::ofNumber(std::abs(number(first, args[0])));
            case Function::Len:
                // Counts UTF-16 units, so a character outside the basic plane, such as most emoji,
                // counts as 2.
                return Value::ofNumber(double(text(args[0]).size()));
            case Function::Trim:
                return Value::ofText(text(args[0]).trimmed());
            case Function::Upper:
                return Value::ofText(text(args[0]).toUpper());
            case Function::Lower:
                return Value::ofText(text(args[0]).toLower());
            case Function::Left:
            case Function::Right: {
                const QString s = text(args[0]);
                const double chars = number(*n.args[1], args[1]);
                // Written as !(chars > 0) so that NaN lands on 0 together with negative counts.
                // The comparison with the size is made in double, before the conversion, so a huge
                // count cannot overflow; 2.7 takes 2 characters.
                const qsizetype k = !(chars > 0)                ? 0
                                    : chars >= double(s.size()) ? s.size()
                                                                : qsizetype(chars);
                return Value::ofText(n.function == Function::Left ? s.left(k) : s.right(k));
            }
            default:
                break;
        }
        // Reached when the node's function is still Unknown and no argument was NULL.
        fail(n, QStringLiteral("处的函数“%1”未知").arg(n.name));
    }

    const ExpressionContext& context_;
};

}  // namespace

bool fitsFifteenDigits(double v) {
    // Infinity is refused here because it would also survive the round trip below.
    if (std::isinf(v)) return false;
    if (!(std::abs(v) >= 1e15)) return true;  // NaN too
    // Writes 15 digits and reads them back: 1e15 returns unchanged, while 1234567890123456 comes
    // back as 1234567890123460 and does not fit.
    return QLocale::c().toDouble(QString::number(v, 'g', 15)) == v;
}

// A plain decimal text ("-123.45") as a double, exactly rounded: up to 15 digits are a whole
// number below 2^53, and a power of ten up to 10^22 is exact, so one division rounds once.
// Anything else goes to the general conversion.
bool quickDecimal(const QString& text, double* out) {
    // Indexed by the number of decimals, which cannot exceed the 15 digits allowed in all.
    static const double powers[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const qsizetype n = text.size();
    qsizetype i = 0;
    const bool negative = n > 0 && text[0] == u'-';
    if (negative) ++i;
    qint64 mantissa = 0;
    int digits = 0, decimals = -1;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        // Only the first point is taken; a second one falls through to the digit test and is
        // refused.
        if (c == u'.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        // Leading zeros count as digits too. A plus sign, a blank, an exponent or a 16th digit
        // returns false with `out` untouched, and the caller must then convert the text itself.
        if (c < u'0' || c > u'9' || ++digits > 15) return false;
        mantissa = mantissa * 10 + (c - u'0');
        if (decimals >= 0) ++decimals;
    }
    // Refuses "", "-" and "."; ".5" and "5." both pass.
    if (digits == 0) return false;
    // "-123.45" gives mantissa 12345 and 2 decimals, so 12345 / 100, negated afterwards.
    const double v = double(mantissa) / powers[decimals < 0 ? 0 : decimals];
    *out = negative ? -v : v;
    return true;
}

QString ExpressionContext::formatNumber(const QString& decimal, const QString& mask) const {
    return formatDecimal(decimal, mask);
}

// The expression must have passed checkExpression() first, which fills in slots and functions.
// Faults found in the values leave here as an Error exception, not as a return value.
Value evaluate(const Expression& expression, const ExpressionContext& context) {
    return Evaluator(context).eval(*expression.root);
}

// Tells the checker the type before any row is read, so it has to match what valueOf() builds for
// the same kind. Other becomes Any, since only the value itself shows its type.
ValueType typeOfField(data::FieldKind kind) {
    switch (kind) {
        case data::FieldKind::Integer:
        case data::FieldKind::Decimal:
        case data::FieldKind::Floating:
            return ValueType::Number;
        case data::FieldKind::DateTime:
            return ValueType::Date;
        case data::FieldKind::Text:
            return ValueType::Text;
        case data::FieldKind::Other:
            break;
    }
    return ValueType::Any;
}

// Unreadable decimals and floating figures become NULL, as do invalid dates, so an expression sees
// them as missing and not as 0.
Value valueOf(const QVariant& value, data::FieldKind kind) {
    if (value.isNull() || !value.isValid()) return {};
    switch (kind) {
        case data::FieldKind::Integer:
            return Value::ofNumber(double(value.toLongLong()));
        case data::FieldKind::Decimal: {
            // The exact text goes with the number: shown or formatted, it needs no conversion back.
            if (value.typeId() == QMetaType::QString) {
                Value v;
                v.text = value.toString();
                // Tries the fast conversion first and uses Qt's general one only for what that
                // declines, such as a text with more than 15 digits. The exact text stays in
                // v.text in both cases.
                if (!quickDecimal(v.text, &v.number)) {
                    bool ok = false;
                    v.number = v.text.toDouble(&ok);
                    if (!ok) return {};
                }
                // Set only after a conversion has succeeded; a text that is no number has already
                // returned NULL.
                v.type = ValueType::Number;
                return v;
            }
            bool ok = false;
            const double d = value.toDouble(&ok);
            return ok ? Value::ofNumber(d) : Value{};
        }
        case data::FieldKind::Floating: {
            bool ok = false;
            const double d = value.toDouble(&ok);
            return ok ? Value::ofNumber(d) : Value{};
        }
        case data::FieldKind::DateTime:
            // A bare date becomes that day at midnight, which plainText() later shows without a
            // time.
            if (value.typeId() == QMetaType::QDate)
                return Value::ofDate(QDateTime(value.toDate(), QTime(0, 0)));
            return Value::ofDate(value.toDateTime());
        case data::FieldKind::Text:
            return Value::ofText(value.toString());
        case data::FieldKind::Other:
            break;
    }
    // For kind Other the variant's own type decides, and whatever is not listed is taken as its
    // text.
    switch (value.typeId()) {
        case QMetaType::Bool:
            return Value::ofBoolean(value.toBool());
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return Value::ofNumber(value.toDouble());
        case QMetaType::QDate:
            return Value::ofDate(QDateTime(value.toDate(), QTime(0, 0)));
        case QMetaType::QDateTime:
            return Value::ofDate(value.toDateTime());
        default:
            return Value::ofText(value.toString());
    }
}

QString plainText(const Value& v) {
    switch (v.type) {
        case ValueType::Number:
            // The exact text wins over the double, so a long decimal from a field is shown with
            // all its digits.
            return v.text.isEmpty() ? numberText(v.number) : plainDecimal(v.text);
        case ValueType::Text:
            return v.text;
        case ValueType::Boolean:
            return v.boolean ? QStringLiteral("true") : QStringLiteral("false");
        case ValueType::Date: {
            const QDateTime d = v.dateTime();
            // Midnight is taken to mean that no time was given: 2024-05-01 00:00 shows as
            // "2024-05-01", and 08:30 on that day as "2024-05-01 08:30:00".
            return d.time() == QTime(0, 0) ? d.toString(QStringLiteral("yyyy-MM-dd"))
                                           : d.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        }
        case ValueType::Null:
        case ValueType::Any:
            break;
    }
    // NULL shows as an empty text, which "&" and text() rely on.
    return {};
}

}  // namespace ostrivan::engine
