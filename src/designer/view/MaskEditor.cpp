// SPDX-License-Identifier: Apache-2.0
#include "designer/view/MaskEditor.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "designer/MaskSample.h"

namespace ostrivan::designer {

// Lets the user choose or type a mask in an editable combo box and shows its effect on a sample
// underneath. A change of text refreshes the sample, while send, run on a choice or a finished
// edit, emits the mask. setValue raises showing_ around its own change so that send stays silent.
MaskEditor::MaskEditor(QWidget* parent) : KeyEditor(parent) {
    masks_ = new QComboBox;
    masks_->setObjectName(QStringLiteral("masks"));
    masks_->setEditable(true);
    masks_->setInsertPolicy(QComboBox::NoInsert);
    masks_->addItem(QString());
    masks_->addItems(MaskSample::common());
    example_ = new QLabel;
    example_->setObjectName(QStringLiteral("maskExample"));
    example_->setStyleSheet(QStringLiteral("color: #505050"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(masks_);
    column->addWidget(example_);
    connect(masks_, &QComboBox::currentTextChanged, this, &MaskEditor::showExample);
    connect(masks_, &QComboBox::activated, this, &MaskEditor::send);
    // editingFinished also comes when the field loses focus, so a typed mask is committed without
    // Enter too.
    connect(masks_->lineEdit(), &QLineEdit::editingFinished, this, &MaskEditor::send);
    showExample();
}

void MaskEditor::setValue(const QJsonValue& value) {
    showing_ = true;
    masks_->setCurrentText(value.toString());
    showing_ = false;
    showExample();
}

void MaskEditor::showExample() {
    const QString shown = MaskSample::example(masks_->currentText());
    example_->setText(shown.isEmpty() ? QStringLiteral("(无格式)") : shown);
}

void MaskEditor::send() {
    if (showing_) return;
    const QString mask = masks_->currentText();
    // An empty text goes out as null, not as an empty string, since null is what removes the key.
    emit committed(mask.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(mask));
}

}  // namespace ostrivan::designer
