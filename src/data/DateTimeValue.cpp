// SPDX-License-Identifier: Apache-2.0
#include "data/DateTimeValue.h"

#include <QRegularExpression>
#include <cmath>

namespace ostrivan::data {

namespace {
// Converts between date-times and day counts, and reads timestamps kept as text. Results are built
// in UTC, so no clock change can shift them.
const QDate kDayZero(1899, 12, 30);
constexpr double kMsecsPerDay = 86400000.0;
}  // namespace

double toDays(const QDateTime& dateTime) {
    if (!dateTime.isValid()) return 0;
    const double day = static_cast<double>(kDayZero.daysTo(dateTime.date()));
    const double fraction = dateTime.time().msecsSinceStartOfDay() / kMsecsPerDay;
    // 1899-12-29 06:00 is day -1 with the fraction 0.25, hence -1.25; adding would give -0.75.
    return day < 0 ? day - fraction : day + fraction;
}

QDateTime fromDays(double days) {
    const double whole = std::trunc(days);
    const double fraction = std::fabs(days - whole);
    const qint64 msecs = std::llround(fraction * kMsecsPerDay);
    QDateTime result(kDayZero.addDays(static_cast<qint64>(whole)), QTime(0, 0), Qt::UTC);
    // Added to midnight rather than set as a time, because rounding can reach 86400000, which no
    // QTime holds; it then rolls into the next day.
    return result.addMSecs(msecs);
}

std::optional<QDateTime> parseTimestampText(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ "
                       "T](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,9}))?)?)?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int msec = 0;
    if (m.hasCaptured(7))
        msec = static_cast<int>(std::lround((QStringLiteral("0.") + m.captured(7)).toDouble() * 1000));
    QTime time(m.hasCaptured(4) ? m.captured(4).toInt() : 0, m.hasCaptured(5) ? m.captured(5).toInt() : 0,
               m.hasCaptured(6) ? m.captured(6).toInt() : 0);
    // The pattern checks digits only; this refuses "2024-02-30" and hour 24.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    QDateTime result(date, time, Qt::UTC);
    // ".9996" rounds to 1000 ms and carries into the next second.
    return msec < 1000 ? result.addMSecs(msec) : result.addSecs(1);
}

}  // namespace ostrivan::data
