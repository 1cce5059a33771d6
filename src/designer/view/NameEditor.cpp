// SPDX-License-Identifier: Apache-2.0
#include "designer/view/NameEditor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>

namespace ostrivan::designer {

// Offers the given names in an editable combo box and emits the one chosen or typed through send,
// which showing_ silences while setValue loads a value.
NameEditor::NameEditor(const QStringList& names, const QString& fallback, QWidget* parent)
    : KeyEditor(parent) {
    names_ = new QComboBox;
    names_->setObjectName(QStringLiteral("names"));
    names_->setEditable(true);
    names_->setInsertPolicy(QComboBox::NoInsert);
    names_->addItem(QString());
    names_->addItems(names);
    // The fallback shows only while the field is empty and is never committed as a value.
    names_->lineEdit()->setPlaceholderText(fallback);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(names_);
    connect(names_, &QComboBox::activated, this, &NameEditor::send);
    connect(names_->lineEdit(), &QLineEdit::editingFinished, this, &NameEditor::send);
}

void NameEditor::setValue(const QJsonValue& value) {
    showing_ = true;
    names_->setCurrentText(value.toString());
    showing_ = false;
}

void NameEditor::send() {
    if (showing_) return;
    // Trimmed before the test, so a name of nothing but spaces also takes the key out.
    const QString name = names_->currentText().trimmed();
    emit committed(name.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(name));
}

}  // namespace ostrivan::designer
