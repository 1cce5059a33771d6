/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

#include <memory>
#include <vector>

#include "engine/expression/Expression.h"

namespace ostrivan::engine {

// One piece of a text control's text: literal text, or a value put in where the text names it.
struct TextPart {
    enum Kind { Literal, Field, Parameter, PrintDate, PrintTime, PageNumber, PageCount, Computed };
    Kind kind = Literal;
    QString text;     // Literal: the text; Field: the field's name; Parameter: its name
    QString dataSet;  // Field: the data set, empty for the band's own
    QString format;   // Field, Parameter: mask or date format; PrintDate, PrintTime: date format
    std::shared_ptr<Expression> expression;  // Computed: {=expression}, its value's plain text
};

// Splits a text such as "第 {@PageNumber} 页 {Rows.amount:0.00} {?Name}" into its parts:
// {DataSet.field[:format]}, {field[:format]}, {?Parameter[:format]}, {@PrintDate[:format]},
// {@PrintTime[:format]}, {@PageNumber}, {@PageCount}, {=expression} (parsed, not yet checked;
// braces inside its quoted texts belong to it); "{{" and "}}" are literal braces.
// On a fault returns no parts and sets `error` to what is wrong, naming the character position.
std::vector<TextPart> parseTextTemplate(const QString& text, QString* error);

}  // namespace ostrivan::engine
