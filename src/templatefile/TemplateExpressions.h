/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QStringList>

#include <QVariant>

#include <functional>
#include <vector>

#include "app/Error.h"
#include "engine/expression/ExpressionChecker.h"

namespace ostrivan::templatefile {

struct TemplateDefinition;

// The type and existence of a column of a template's table, as a check against the database
// finds it (`table` is the table's name in the template).
using ColumnLookup = std::function<engine::NameInfo(const QString& table, const QString& field)>;

// Checks every expression of a template (texts, print conditions, styles, totals) against the
// template's own names: parameters by their kind, tables by name, and with `columns` given the
// columns too (without: a column's type is known when the report runs). Each problem is one line,
// "<JSON path> 第 N 个字符处…"; none: the expressions fit.
std::vector<Error> expressionProblems(const TemplateDefinition& t, const ColumnLookup& columns = {});

// The values of a template's parameters: `given` (the caller's, by position), and for each
// parameter the caller left without one its default, worked out from the parameters before it
// (none where one it reads has no value).
std::vector<QVariant> parameterValues(const TemplateDefinition& t, std::vector<QVariant> given);

}  // namespace ostrivan::templatefile
