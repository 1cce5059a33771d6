/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QJsonObject>

#include "designer/view/KeyEditor.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

namespace ostrivan::designer {

// A font as the formats write it (`{"family": "宋体", "size": 10, "bold": true}`): its family, its
// size in points, bold and italic. What is left open (an empty family, no size, a box neither
// ticked nor cleared) is not written, so it comes from the band's or the report's font; keys it
// does not show (`charset`) are kept as they were.
class FontEditor : public KeyEditor {
    Q_OBJECT

public:
    explicit FontEditor(QWidget* parent = nullptr);

    void setValue(const QJsonValue& value) override;
    QComboBox* family() const { return family_; }
    QDoubleSpinBox* size() const { return size_; }
    QCheckBox* bold() const { return bold_; }
    QCheckBox* italic() const { return italic_; }

private:
    void send();

    QJsonObject font_;
    QComboBox* family_ = nullptr;
    QDoubleSpinBox* size_ = nullptr;
    QCheckBox* bold_ = nullptr;
    QCheckBox* italic_ = nullptr;
    bool showing_ = false;
};

}  // namespace ostrivan::designer
