/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

#include <vector>

namespace ostrivan::engine {

// One token of an expression's text; `pos` is its 0-based character in the whole text.
struct Token {
    enum Kind { Number, Text, Name, Parameter, Total, Special, Symbol, End };
    Kind kind = End;
    QString text;  // Number: its digits; Text: the text without quotes; names without ?, #, @; Symbol: "<=",
                   // "(", ...
    int pos = 0;
};

// Splits an expression into tokens: numbers (12, 0.5), texts in single or double quotes (a quote
// doubled inside stands for itself), names (letters, digits and "_", not starting with a digit),
// ?Parameter, #Total, @Special, and the symbols + - * / % & = <> != < <= > >= ( ) , .
// `offset` is the text's position in a larger one (a text control's "{=...}"), so positions
// name characters of that. On a fault returns no tokens and sets `error`, naming the character.
std::vector<Token> lexExpression(const QString& text, int offset, QString* error);

}  // namespace ostrivan::engine
