// SPDX-License-Identifier: Apache-2.0
#include "designer/ExpressionCheck.h"

#include <QJsonArray>

#include "engine/expression/ExpressionChecker.h"
#include "engine/expression/ExpressionParser.h"

namespace ostrivan::designer {

namespace {

// Judges a typed expression against the template's JSON given at construction. The text is parsed
// first, and only a parsed tree goes on to the engine's checker, which asks callbacks about
// parameters, fields and totals. Each callback looks the name up in the document's lists and gives
// a reason when it is missing. One error string carries the outcome of either stage back. A
// parameter kind other than number or date counts as text.
engine::ValueType kindType(const QString& kind) {
    if (kind == u"number") return engine::ValueType::Number;
    if (kind == u"date") return engine::ValueType::Date;
    return engine::ValueType::Text;
}

// The object of `list` named `name`; empty when there is none.
QJsonObject named(const QJsonArray& list, const QString& name) {
    for (const QJsonValue& v : list)
        if (v.toObject().value("name").toString() == name) return v.toObject();
    return {};
}

}  // namespace

QString ExpressionCheck::problem(const QString& text) const {
    if (text.trimmed().isEmpty()) return {};
    QString error;
    const std::unique_ptr<engine::Expression> expression = engine::parseExpression(text, &error);
    if (!expression) return error;
    const QJsonArray parameters = document_.value("parameters").toArray();
    const QJsonArray tables = document_.value("tables").toArray();
    const QJsonArray totals =
        document_.value("layout").toObject().value("report").toObject().value("totals").toArray();
    engine::ExpressionNames names;
    names.parameter = [&](const QString& name) {
        engine::NameInfo info;
        const QJsonObject p = named(parameters, name);
        // An entry found by a non-empty name holds at least that name, so an empty object means no
        // match.
        info.found = !p.isEmpty();
        info.type = kindType(p.value("kind").toString());
        if (!info.found) info.why = QStringLiteral("“?%1”指向模板里没有的参数").arg(name);
        return info;
    };
    names.field = [&](const QString& table, const QString& field) {
        engine::NameInfo info;
        // Only the table is looked up: with a table Orders in the template, Orders.x passes here
        // whatever x is, and a bare field passes with no lookup.
        info.found = table.isEmpty() || !named(tables, table).isEmpty();
        if (!info.found) info.why = QStringLiteral("“%1.%2”指向模板里没有的表“%1”").arg(table, field);
        return info;
    };
    names.total = [&](const QString& name) {
        engine::NameInfo info;
        const QJsonObject t = named(totals, name);
        info.found = !t.isEmpty();
        // A minimum or a maximum is of its value's type, known when the report runs.
        const QString function = t.value("function").toString();
        if (function == u"min" || function == u"max")
            info.type = engine::ValueType::Any;
        else
            info.type = engine::ValueType::Number;
        if (!info.found) info.why = QStringLiteral("没有合计“%1”").arg(name);
        return info;
    };
    // The callbacks hold the local arrays by reference, so the check must run before this method
    // returns.
    engine::checkExpression(*expression, names, &error);
    return error;
}

}  // namespace ostrivan::designer
