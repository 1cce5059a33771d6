// SPDX-License-Identifier: Apache-2.0
#include "designer/view/ExpressionEditor.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ostrivan::designer {

// Edits one expression as text and reruns the checker on every change, showing its verdict below
// the field. Both typing and setValue reach showCheck through textChanged, while a value goes out
// by committed only on editingFinished, which comes with Enter or loss of focus. Blank text goes
// out as JSON null.
ExpressionEditor::ExpressionEditor(ExpressionCheck check, const QString& fallback, QWidget* parent)
    : KeyEditor(parent), check_(std::move(check)) {
    text_ = new QLineEdit;
    text_->setObjectName(QStringLiteral("expressionText"));
    text_->setPlaceholderText(fallback);
    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("expressionMessage"));
    message_->setWordWrap(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(text_);
    column->addWidget(message_);
    connect(text_, &QLineEdit::textChanged, this, &ExpressionEditor::showCheck);
    connect(text_, &QLineEdit::editingFinished, this, [this] {
        const QString t = text_->text().trimmed();
        emit committed(t.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(t));
    });
    showCheck();
}

// Anything but a JSON string reads as empty here, so the fallback placeholder shows. Setting the
// text doesn't raise editingFinished, so nothing is committed.
void ExpressionEditor::setValue(const QJsonValue& value) {
    text_->setText(value.toString());
}

void ExpressionEditor::showCheck() {
    const QString problem = check_.problem(text_->text());
    message_->setText(problem.isEmpty()
                          ? (text_->text().trimmed().isEmpty() ? QString() : QStringLiteral("表达式可用"))
                          : problem);
    message_->setStyleSheet(problem.isEmpty() ? QStringLiteral("color: #2e7d32")
                                              : QStringLiteral("color: #c62828"));
    const bool shown = !message_->text().isEmpty();
    // Signals heightChanged only when the message appears, disappears or needs another height, not
    // on each keystroke; shownHeight_ starts at -1 to get the first call through.
    if (shown == message_->isVisibleTo(this) && message_->sizeHint().height() == shownHeight_) return;
    message_->setVisible(shown);
    shownHeight_ = message_->sizeHint().height();
    emit heightChanged();
}

}  // namespace ostrivan::designer
