/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

#include <memory>

#include "engine/expression/Expression.h"

namespace ostrivan::engine {

// Parses an expression of the report's own language (docs/layout-format.md, "Expressions"):
//   if c then a else b        or  and  not        = <> != < <= > >=
//   &  (text joining)         + -  * / %          - (negation)
//   literals 12, 0.5, 'text', true, false, null;  field, DataSet.field;  ?Parameter;  #Total;
//   @PageNumber @PageCount @PrintDate @RowNumber @GroupRowNumber;  function(args)
// Keywords are taken without regard to case. `offset` is the text's position in a larger one, so
// node positions and errors name characters of that. Syntax only: names and types are the
// checker's (ExpressionChecker.h). On a fault returns nullptr and sets `error`, naming the character.
std::unique_ptr<Expression> parseExpression(const QString& text, QString* error, int offset = 0);

}  // namespace ostrivan::engine
