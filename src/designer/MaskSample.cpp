// SPDX-License-Identifier: Apache-2.0
#include "designer/MaskSample.h"

#include <QDateTime>
#include <QRegularExpression>

#include "engine/FieldText.h"

namespace ostrivan::designer {

// Offers a list of ready masks and shows what one mask makes of a fixed sample, formatting through
// the engine's valueText so that the preview follows the engine's own rules.
QStringList MaskSample::common() {
    return {QStringLiteral("0"),
            QStringLiteral("0.00"),
            QStringLiteral("#,##0"),
            QStringLiteral("#,##0.00"),
            QStringLiteral("yyyy-mm-dd"),
            QStringLiteral("yyyy-mm-dd hh:nn"),
            QStringLiteral("yyyy年mm月dd日"),
            QStringLiteral("yyyy-mm"),
            QStringLiteral("hh:nn")};
}

QString MaskSample::example(const QString& mask) {
    if (mask.isEmpty()) return {};
    // A mask with a date's letters formats dates; any other numbers.
    static const QRegularExpression dateLetters(QStringLiteral("[yYmMdDhHnNsS]"));
    // One such letter anywhere, in either case, is enough: "yyyy-mm" gets the date sample, while
    // "#,##0.00" has none and gets the number.
    if (mask.contains(dateLetters)) {
        const QDateTime sample(QDate(2024, 3, 5), QTime(14, 30));
        return QStringLiteral("2024-03-05 14:30 → %1")
            .arg(engine::valueText(sample, data::FieldKind::DateTime, mask));
    }
    return QStringLiteral("1234.5 → %1")
        .arg(engine::valueText(QStringLiteral("1234.5"), data::FieldKind::Decimal, mask));
}

}  // namespace ostrivan::designer
