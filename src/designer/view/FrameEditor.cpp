// SPDX-License-Identifier: Apache-2.0
#include "designer/view/FrameEditor.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QToolButton>

namespace ostrivan::designer {

namespace {

// The sides in the order the formats list them, with their names on the buttons.
const char* const kSides[] = {"top", "bottom", "left", "right"};
// Paired with kSides by index: entry i here is the label of the side at entry i there, so the two
// arrays must keep the same order and length.
const char* const kSideNames[] = {"上", "下", "左", "右"};

}  // namespace

FrameEditor::FrameEditor(QWidget* parent) : KeyEditor(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton;
        b->setObjectName(QLatin1String(kSides[i]));
        b->setText(QString::fromUtf8(kSideNames[i]));
        b->setToolTip(QStringLiteral("%1边框").arg(QString::fromUtf8(kSideNames[i])));
        b->setCheckable(true);
        b->setAutoRaise(true);  // flat until pressed: the sides the frame has stand out
        row->addWidget(b);
        sides_ << b;
        // clicked comes from the user alone, unlike toggled, so the setChecked calls in setValue
        // commit nothing.
        connect(b, &QToolButton::clicked, this, [this] { emit committed(value()); });
    }
    row->addStretch();
}

QToolButton* FrameEditor::side(const QString& name) const {
    for (QToolButton* b : sides_)
        if (b->objectName() == name) return b;
    return nullptr;
}

void FrameEditor::setValue(const QJsonValue& value) {
    const bool all = value.toString() == u"all";
    const QJsonArray list = value.toArray();
    // A value that is neither "all" nor an array gives an empty list here, so null releases all
    // four buttons.
    for (QToolButton* b : sides_) b->setChecked(all || list.contains(b->objectName()));
}

QJsonValue FrameEditor::value() const {
    QJsonArray on;
    for (QToolButton* b : sides_)
        if (b->isChecked()) on.append(b->objectName());
    if (on.isEmpty()) return QJsonValue(QJsonValue::Null);
    if (on.size() == 4) return QStringLiteral("all");
    // The list follows the order of the buttons, not of the clicks: left pressed first and then
    // top still gives ["top", "left"].
    return on;
}

}  // namespace ostrivan::designer
