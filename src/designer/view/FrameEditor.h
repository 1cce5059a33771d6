/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QStringList>

#include "designer/view/KeyEditor.h"

class QToolButton;

namespace ostrivan::designer {

// A frame as the formats write it: the sides it has (top, bottom, left, right), each a button
// that stays pressed; all four are "all", none takes the key out, others the list of them.
class FrameEditor : public KeyEditor {
    Q_OBJECT

public:
    explicit FrameEditor(QWidget* parent = nullptr);

    void setValue(const QJsonValue& value) override;
    // The button of a side ("top", "bottom", "left", "right").
    QToolButton* side(const QString& name) const;

private:
    QJsonValue value() const;

    QList<QToolButton*> sides_;
};

}  // namespace ostrivan::designer
