/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QStringList>

namespace ostrivan::designer {

// The display masks a designer offers, and what one makes of a sample value as the engine
// formats it: a number's mask (`#,##0.00`) of 1234.5, a date's (`yyyy-mm-dd hh:nn`, the layouts'
// notation) of 2024-03-05 14:30.
class MaskSample {
public:
    // The common masks, numbers' first.
    static QStringList common();
    // "1234.5 → 1,234.50", "2024-03-05 14:30 → 2024年03月05日"; empty for an empty mask.
    static QString example(const QString& mask);
};

}  // namespace ostrivan::designer
