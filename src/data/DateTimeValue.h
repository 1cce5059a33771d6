/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace ostrivan::data {

// Date-times as the report reads them: days since 1899-12-30 00:00, the time of day as the
// fraction (before that day the fraction still counts forward: -1.25 is 1899-12-29 06:00).
double toDays(const QDateTime& dateTime);
QDateTime fromDays(double days);

// Timestamps that SQLite keeps as text: "2024-03-05 08:30:00", "2024-03-05T08:30", "2024-03-05",
// with optional fractions of a second, as wall-clock time (UTC, so no daylight-saving gap moves
// it). Anything else gives nothing.
std::optional<QDateTime> parseTimestampText(const QString& text);

}  // namespace ostrivan::data
