/*
 * Checks the names and types in a template's expressions and returns one line for each expression
 * that fails. For every use it builds three resolvers, for parameters, fields and totals, and
 * hands them to checkExpression, which reports back through an error string. A resolver answers
 * with a NameInfo: found with a type, or not found with the reason. The resolvers capture locals
 * by reference, so they serve only the loop turn that made them.
 */
#include "runtime/TemplateExpressions.h"

#include "app/BoundedText.h"
#include "engine/Band.h"
#include "runtime/TemplateFile.h"

namespace ostrivan::runtime {

namespace {

engine::ValueType typeOf(TemplateParameter::Kind kind) {
    switch (kind) {
        case TemplateParameter::Kind::Number:
            return engine::ValueType::Number;
        case TemplateParameter::Kind::Text:
            return engine::ValueType::Text;
        case TemplateParameter::Kind::Date:
            return engine::ValueType::Date;
    }
    return engine::ValueType::Any;
}

}  // namespace

// The column lookup may be empty. Parameters, totals and table names are then still checked
// against the template, but a field of a known table is accepted with no type set.
QStringList expressionProblems(const TemplateDefinition& t, const ColumnLookup& columns) {
    QStringList problems;
    const engine::Report& report = *t.report;
    for (const engine::ExpressionUse& use : report.expressions) {
        // Bare names read the band's own table: a sub-detail's, else the master's.
        const QString own = use.band && use.band->kind() == engine::BandKind::SubDetail ? use.band->dataSetName
                                                                                       : report.masterDataSetName;
        engine::ExpressionNames names;
        names.parameter = [&](const QString& name) {
            engine::NameInfo info;
            // The loop runs on after a match, so with two parameters of one name the type of the
            // last one counts.
            for (const TemplateParameter& p : t.parameters)
                if (p.name == name) {
                    info.found = true;
                    info.type = typeOf(p.kind);
                }
            if (!info.found) info.why = QStringLiteral("“?%1”指向模板里没有的参数").arg(bounded(name));
            return info;
        };
        names.field = [&](const QString& table, const QString& field) {
            // A bare field name belongs to the table chosen for the band; a written table name
            // takes precedence.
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
        checkExpression(*use.expression, names, &error);
        if (!error.isEmpty()) problems << use.path + u' ' + error;
    }
    return problems;
}

}  // namespace ostrivan::runtime
