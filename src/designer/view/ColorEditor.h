/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include "designer/view/KeyEditor.h"

class QLineEdit;
class QToolButton;

namespace ostrivan::designer {

// A colour as the formats write it ("#rrggbb"): typed, or picked in the colour dialog from the
// swatch beside it (which shows the colour). Emptied, the key is taken out.
class ColorEditor : public KeyEditor {
    Q_OBJECT

public:
    explicit ColorEditor(const QString& fallback, QWidget* parent = nullptr);

    void setValue(const QJsonValue& value) override;
    QLineEdit* text() const { return text_; }
    QToolButton* swatch() const { return swatch_; }

private:
    void showSwatch();
    void pick();

    QLineEdit* text_ = nullptr;
    QToolButton* swatch_ = nullptr;
};

}  // namespace ostrivan::designer
