/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

#include "designer/DataColumn.h"
#include "engine/Fonts.h"

namespace ostrivan::designer {

// Sizes of a column's field and label as they print in a font: texts measured as the engine
// measures them (the report's font, on the engine's measuring device), in tenths of a millimetre.
class ColumnWidths {
public:
    explicit ColumnWidths(const engine::FontSpec& font);
    ~ColumnWidths();
    // The font a layout's report object gives its bands (its "font" key over the defaults).
    static engine::FontSpec reportFont(const QJsonObject& report);

    // The width `text` takes on one line.
    int textWidth(const QString& text);
    // A box one line of text fits in.
    int lineHeight() const { return lineHeight_; }
    // A field of `column` and its label (the column's name): the widest of the label, the widest
    // value read and what the kind prints at most (a date and time in the mask of dateMask(), a
    // number of the digits read), with a little room; at least 10 mm, at most 80 mm.
    int fieldWidth(const DataColumn& column);
    // The mask a date and time column prints with in a list report.
    static QString dateMask() { return QStringLiteral("yyyy-mm-dd hh:nn"); }
    // ... and a decimal number: two places, thousands apart.
    static QString numberMask() { return QStringLiteral("#,##0.00"); }

private:
    struct Widths;
    std::unique_ptr<Widths> widths_;
    int lineHeight_ = 45;
};

}  // namespace ostrivan::designer
