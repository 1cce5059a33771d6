/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include "designer/view/KeyEditor.h"

class QComboBox;
class QLabel;

namespace ostrivan::designer {

// A display mask: one of the common masks of numbers and dates, or any typed, with what it makes
// of a sample value below it ("1234.5 → 1,234.50") as it is typed. Chosen or Enter puts it in;
// emptied, the key is taken out.
class MaskEditor : public KeyEditor {
    Q_OBJECT

public:
    explicit MaskEditor(QWidget* parent = nullptr);

    void setValue(const QJsonValue& value) override;
    QComboBox* masks() const { return masks_; }
    QLabel* example() const { return example_; }

private:
    void showExample();
    void send();

    QComboBox* masks_ = nullptr;
    QLabel* example_ = nullptr;
    bool showing_ = false;
};

}  // namespace ostrivan::designer
