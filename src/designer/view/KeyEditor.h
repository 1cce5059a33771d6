/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QJsonValue>
#include <QWidget>

namespace ostrivan::designer {

// An editor of one key's value in the designer's panels, fitted to the key's type in the formats'
// key table (a colour, a font, a frame, a mask, an expression, a name). It shows a value and says
// when the user has made one: `committed` with the new value, null to take the key out (its
// default then holds).
class KeyEditor : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual void setValue(const QJsonValue& value) = 0;

signals:
    void committed(const QJsonValue& value);
    // It needs another height (a message shown or gone below it).
    void heightChanged();
};

}  // namespace ostrivan::designer
