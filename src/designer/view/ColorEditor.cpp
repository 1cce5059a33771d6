// SPDX-License-Identifier: Apache-2.0
#include "designer/view/ColorEditor.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QToolButton>

namespace ostrivan::designer {

// Edits one colour key as text with a swatch button beside it. Typing only repaints the swatch;
// when editing finishes, the trimmed text goes out through committed, as null when it is empty.
// The dialog writes its colour into the text and emits committed itself, because setText does not
// raise editingFinished. For the same reason setValue repaints the swatch through textChanged but
// reports no edit.
ColorEditor::ColorEditor(const QString& fallback, QWidget* parent) : KeyEditor(parent) {
    text_ = new QLineEdit;
    text_->setObjectName(QStringLiteral("colorText"));
    text_->setPlaceholderText(fallback);
    swatch_ = new QToolButton;
    swatch_->setObjectName(QStringLiteral("colorSwatch"));
    swatch_->setToolTip(QStringLiteral("选择颜色…"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(text_, 1);
    row->addWidget(swatch_);
    connect(text_, &QLineEdit::textChanged, this, &ColorEditor::showSwatch);
    connect(text_, &QLineEdit::editingFinished, this, [this] {
        const QString t = text_->text().trimmed();
        emit committed(t.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(t));
    });
    connect(swatch_, &QToolButton::clicked, this, &ColorEditor::pick);
    showSwatch();
}

void ColorEditor::setValue(const QJsonValue& value) {
    // A null or any other value that is not a string gives empty text, so the fallback shows.
    text_->setText(value.toString());
}

void ColorEditor::showSwatch() {
    // Empty text shows the fallback colour, kept as the placeholder; text that is no colour, such
    // as "#12", gives a transparent chip.
    const QColor shown(text_->text().isEmpty() ? text_->placeholderText() : text_->text());
    QPixmap chip(14, 14);
    chip.fill(shown.isValid() ? shown : QColor(Qt::transparent));
    swatch_->setIcon(QIcon(chip));
}

void ColorEditor::pick() {
    const QColor now(text_->text().isEmpty() ? text_->placeholderText() : text_->text());
    const QColor picked =
        QColorDialog::getColor(now.isValid() ? now : QColor(Qt::black), this, QStringLiteral("选择颜色"),
                               QColorDialog::DontUseNativeDialog);
    if (!picked.isValid()) return;  // cancelled
    text_->setText(picked.name());  // "#rrggbb", as the formats write it
    emit committed(picked.name());
}

}  // namespace ostrivan::designer
