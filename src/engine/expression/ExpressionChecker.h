/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

#include <functional>

#include "engine/expression/Expression.h"

namespace ostrivan::engine {

// What a name of an expression stands for, as the one who checks it knows it: whether it exists,
// its type (Any when it is known only at run time) and the slot the evaluator's context reads it
// by. `why` says what is wrong when it does not exist.
struct NameInfo {
    bool found = false;
    ValueType type = ValueType::Any;
    int slot = -1;
    QString why;
};

// The names an expression may read. A resolver left unset takes every name of its kind as Any
// (the layout reader knows no fields yet); one that answers "not found" makes the name an error.
struct ExpressionNames {
    std::function<NameInfo(const QString& dataSet, const QString& field)> field;
    std::function<NameInfo(const QString& name)> parameter;
    std::function<NameInfo(const QString& name)> total;
};

// Checks names and types (functions, their arguments, operators, branches) and gives every node
// its type and slot. Returns the expression's type; on a fault returns Null and sets `error`,
// naming the character. The same expression can be checked again with better-known names (when
// the data is bound, or by a template check against the database).
ValueType checkExpression(Expression& expression, const ExpressionNames& names, QString* error);

// Whether a value of type `actual` may stand where `wanted` is expected (Any and NULL fit everywhere).
bool fits(ValueType wanted, ValueType actual);

// Why an expression of type `actual` cannot stand where `wanted` is needed ("应为真假值,这个表达式
// 的值是数"), or empty when it fits.
QString unfitType(ValueType wanted, ValueType actual);

}  // namespace ostrivan::engine
