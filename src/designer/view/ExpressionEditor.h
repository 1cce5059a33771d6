/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include "designer/ExpressionCheck.h"
#include "designer/view/KeyEditor.h"

class QLabel;
class QLineEdit;

namespace ostrivan::designer {

// An expression of the report's language, checked as it is typed: the expression checker's
// message below it (red), or that it fits, before Enter puts it in. Emptied, the key is taken out.
class ExpressionEditor : public KeyEditor {
    Q_OBJECT

public:
    ExpressionEditor(ExpressionCheck check, const QString& fallback, QWidget* parent = nullptr);

    void setValue(const QJsonValue& value) override;
    QLineEdit* text() const { return text_; }
    QLabel* message() const { return message_; }

private:
    void showCheck();

    ExpressionCheck check_;
    QLineEdit* text_ = nullptr;
    QLabel* message_ = nullptr;
    int shownHeight_ = -1;
};

}  // namespace ostrivan::designer
