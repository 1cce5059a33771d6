// SPDX-License-Identifier: Apache-2.0
#include "templatefile/TemplateExpressions.h"

#include <cmath>

#include "app/BoundedText.h"
#include "engine/Band.h"
#include "engine/FieldText.h"
#include "engine/expression/ExpressionEvaluator.h"
#include "templatefile/TemplateFile.h"

namespace ostrivan::templatefile {

namespace {

bool readsParameter(const engine::ExprNode& n, int slot) {
    if (n.kind == engine::ExprNode::Parameter && n.slot == slot) return true;
    for (const auto& arg : n.args)
        if (readsParameter(*arg, slot)) return true;
    return false;
}

// A derived parameter's inputs: the values of the parameters before it.
class ParameterValues : public engine::ExpressionContext {
public:
    explicit ParameterValues(const std::vector<QVariant>& values) : values_(values) {}
    engine::Value field(int) const override { return {}; }
    engine::Value parameter(int slot) const override {
        const QVariant& v = values_[size_t(slot)];
        return engine::valueOf(v, engine::valueKind(v));
    }
    engine::Value total(int) const override { return {}; }
    engine::Value special(engine::Special) const override { return {}; }

private:
    const std::vector<QVariant>& values_;
};

QVariant variantOf(const engine::Value& v, TemplateParameter::Kind kind) {
    switch (kind) {
        case TemplateParameter::Kind::Number:
            if (v.type != engine::ValueType::Number) return {};
            if (v.number == std::floor(v.number) && std::abs(v.number) < 9e15)
                return QVariant(qlonglong(v.number));
            return QVariant(v.number);
        case TemplateParameter::Kind::Text:
            return v.type == engine::ValueType::Text ? QVariant(v.text) : QVariant();
        case TemplateParameter::Kind::Date:
            return v.type == engine::ValueType::Date ? QVariant(v.dateTime().date()) : QVariant();
    }
    return {};
}

}  // namespace

std::vector<QVariant> parameterValues(const TemplateDefinition& t, std::vector<QVariant> given) {
    given.resize(t.parameters.size());
    for (size_t i = 0; i < t.parameters.size(); ++i) {
        const TemplateParameter& p = t.parameters[i];
        if (!p.defaultValue || given[i].isValid()) continue;
        // A derived value needs every value it reads; without them it has none either.
        bool complete = true;
        for (size_t j = 0; j < i; ++j)
            complete = complete && (given[j].isValid() || !readsParameter(*p.defaultValue->root, int(j)));
        given[i] = complete ? variantOf(engine::evaluate(*p.defaultValue, ParameterValues(given)), p.kind)
                            : QVariant();
    }
    return given;
}

std::vector<Error> expressionProblems(const TemplateDefinition& t, const ColumnLookup& columns) {
    std::vector<Error> problems;
    const engine::Report& report = *t.report;
    for (const engine::ExpressionUse& use : report.expressions) {
        // Bare names read the band's own table: a sub-detail's, else the master's.
        const QString own = use.band && use.band->kind() == engine::BandKind::SubDetail
                                ? use.band->dataSetName
                                : report.masterDataSetName;
        engine::ExpressionNames names;
        names.parameter = [&](const QString& name) {
            engine::NameInfo info;
            for (const TemplateParameter& p : t.parameters)
                if (p.name == name) {
                    info.found = true;
                    info.type = parameterType(p.kind);
                }
            if (!info.found) info.why = QStringLiteral("“?%1”指向模板里没有的参数").arg(bounded(name));
            return info;
        };
        names.field = [&](const QString& table, const QString& field) {
            const QString set = table.isEmpty() ? own : table;
            engine::NameInfo info;
            if (set.isEmpty()) {
                info.why = QStringLiteral("字段“%1”没有所属的表(报表没有主数据集)").arg(bounded(field));
                return info;
            }
            bool known = false;
            for (const TemplateTable& tt : t.tables) known = known || tt.name == set;
            if (!known) {
                info.why = QStringLiteral("“%1.%2”指向模板里没有的表“%1”").arg(bounded(set), bounded(field));
                return info;
            }
            if (columns) return columns(set, field);
            info.found = true;
            return info;
        };
        names.total = [&](const QString& name) {
            engine::NameInfo info;
            if (const engine::ReportTotal* total = report.total(name)) {
                info.found = true;
                info.type = total->type;
            } else {
                info.why = QStringLiteral("没有合计“%1”").arg(bounded(name));
            }
            return info;
        };
        QString error;
        const engine::ValueType type = checkExpression(*use.expression, names, &error);
        // With the columns' types known, a condition must be true / false and a sum must add numbers.
        if (error.isEmpty()) error = engine::unfitType(use.wanted, type);
        if (!error.isEmpty()) problems.push_back(Error(error).at(use.path));
    }
    return problems;
}

}  // namespace ostrivan::templatefile
