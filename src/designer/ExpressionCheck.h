/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QJsonObject>
#include <QString>

namespace ostrivan::designer {

// What the expression checker (engine/expression) says of an expression typed for a key of a
// template, before it is put in: its syntax, and the names it reads looked up in the template as
// it is now: `?Name` one of its parameters, of the parameter's kind; `#Name` one of its totals;
// `Table.field` a field of one of its tables (of a type known when the report runs), a bare field
// one of the band's table. The same words as the reader's ("第 3 个字符处…").
class ExpressionCheck {
public:
    explicit ExpressionCheck(const QJsonObject& document) : document_(document) {}

    // Empty when `text` fits (an empty text does: the key is left out).
    QString problem(const QString& text) const;

private:
    QJsonObject document_;
};

}  // namespace ostrivan::designer
