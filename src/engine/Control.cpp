// SPDX-License-Identifier: Apache-2.0
#include "engine/Control.h"

#include "engine/Band.h"

namespace ostrivan::engine {

// Gives a control its fallback font and its kind's layout name. The font is settled on each call:
// the control's own, else the band's override, else the report's, taken whole and not merged field
// by field.
Control::Control(Band& band, QString name, ControlKind kind)
    : band_(&band), name_(std::move(name)), kind_(kind) {}

FontSpec Control::effectiveFont() const {
    return font ? *font : band_->font();
}

QString controlKindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::TQRLabel:
            return QStringLiteral("TQRLabel");
        case ControlKind::TQRDBText:
            return QStringLiteral("TQRDBText");
        case ControlKind::TQRRichText:
            return QStringLiteral("TQRRichText");
        case ControlKind::TQRShape:
            return QStringLiteral("TQRShape");
        case ControlKind::TQRText:
            return QStringLiteral("TQRText");
        case ControlKind::TQRImage:
            return QStringLiteral("TQRImage");
        case ControlKind::TQRBarcode:
            return QStringLiteral("TQRBarcode");
    }
    // Reached only by a value outside the enumerators, which yields a null string.
    return {};
}

}  // namespace ostrivan::engine
