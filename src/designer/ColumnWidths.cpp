// SPDX-License-Identifier: Apache-2.0
#include "designer/ColumnWidths.h"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>

#include "engine/TextMeasurer.h"

namespace ostrivan::designer {

struct ColumnWidths::Widths {
    engine::TextWidths text;
    double tenthsPerPixel;
};

ColumnWidths::ColumnWidths(const engine::FontSpec& font) {
    engine::ensureFonts();
    const QPaintDevice& device = engine::measuringDevice();
    widths_ = std::make_unique<Widths>(
        Widths{engine::TextWidths(engine::reportFont(font), &device), 254.0 / device.logicalDpiX()});
    // The line with a tenth of its height above and below.
    lineHeight_ = int(std::ceil(widths_->text.height() * widths_->tenthsPerPixel * 1.2));
}

ColumnWidths::~ColumnWidths() = default;

engine::FontSpec ColumnWidths::reportFont(const QJsonObject& report) {
    engine::FontSpec face;
    const QJsonObject font = report.value("font").toObject();
    face.family = font.value("family").toString(face.family);
    face.charset = font.value("charset").toString(face.charset);
    face.pointSize = font.value("size").toDouble(face.pointSize);
    face.bold = font.value("bold").toBool(face.bold);
    face.italic = font.value("italic").toBool(face.italic);
    return face;
}

int ColumnWidths::textWidth(const QString& text) {
    return int(std::ceil(widths_->text.advance(text) * widths_->tenthsPerPixel));
}

int ColumnWidths::fieldWidth(const DataColumn& column) {
    int widest = textWidth(column.name);
    if (column.kind == data::FieldKind::DateTime) {
        widest = std::max(widest, textWidth(QStringLiteral("2024-12-31 23:59")));
    } else {
        widest = std::max(widest, textWidth(column.widest));
        // A number keeps room for one more digit than the widest read (and a decimal for its
        // two places and thousands' commas).
        if (column.numeric()) widest += textWidth(QStringLiteral("0"));
        if (column.kind == data::FieldKind::Decimal || column.kind == data::FieldKind::Floating)
            widest += textWidth(QStringLiteral(",.00"));
    }
    // 1.5 mm on each side, rounded up to the millimetre.
    const int width = (widest + 30 + 9) / 10 * 10;
    return std::clamp(width, 100, 800);
}

}  // namespace ostrivan::designer
