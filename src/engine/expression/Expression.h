/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

namespace ostrivan::engine {

// The types of the report's expression language (docs/layout-format.md, "Expressions"). `Any`
// is a value whose type is known only when the report runs (a field read before the data is).
enum class ValueType { Null, Number, Text, Boolean, Date, Any };

QString valueTypeName(ValueType type);

// A value of an expression: NULL, a number (double), a text, true / false, or a date-time.
struct Value {
    ValueType type = ValueType::Null;
    double number = 0;
    bool boolean = false;
    QString text;  // Text: the text; Number: the exact decimal text when it came from a field, else empty
    // Date: its wall-clock time as milliseconds from 1970 read as UTC, so values stay plain to
    // copy and compare (a row's values are copied many times per expression).
    qint64 moment = 0;

    static Value ofNumber(double n) {
        Value v;
        v.type = ValueType::Number;
        v.number = n;
        return v;
    }
    static Value ofText(QString t) {
        Value v;
        v.type = ValueType::Text;
        v.text = std::move(t);
        return v;
    }
    static Value ofBoolean(bool b) {
        Value v;
        v.type = ValueType::Boolean;
        v.boolean = b;
        return v;
    }
    static Value ofDate(const QDateTime& d) {
        Value v;
        if (!d.isValid()) return v;
        v.type = ValueType::Date;
        v.moment = QDateTime(d.date(), d.time(), Qt::UTC).toMSecsSinceEpoch();
        return v;
    }
    // A date's wall-clock time (kept as UTC, so no time zone moves it).
    QDateTime dateTime() const { return QDateTime::fromMSecsSinceEpoch(moment, Qt::UTC); }
    bool isNull() const { return type == ValueType::Null; }
    // A condition's truth: true only for the Boolean true (NULL is false).
    bool isTrue() const { return type == ValueType::Boolean && boolean; }
};

// The values an expression reads from the report while it runs.
enum class Special { PageNumber, PageCount, PrintDate, RowNumber, GroupRowNumber };

// The language's functions, in the checker's table order (a call node holds its function).
enum class Function {
    IsNull,
    IfNull,
    Year,
    Month,
    Day,
    Hour,
    Minute,
    Weekday,
    Date,
    AddDays,
    AddMonths,
    DaysBetween,
    Format,
    Text,
    Round,
    Abs,
    Len,
    Trim,
    Left,
    Right,
    Upper,
    Lower,
    Unknown
};

// One node of a parsed expression. `pos` is the 0-based character where the node starts in
// its source text; errors name it 1-based.
struct ExprNode {
    enum Kind {
        Literal,    // value
        Field,      // dataSet (empty: the band's own), name
        Parameter,  // ?name
        Total,      // #name
        SpecialValue,
        Unary,   // op: '-' or 'n' (not); args[0]
        Binary,  // op: + - * / % & = < > l (<=) g (>=) ! (<>) a (and) o (or); args[0], args[1]
        If,      // args: condition, then, else
        Call,    // name (lower case), args
    };
    Kind kind = Literal;
    char op = 0;
    int pos = 0;
    Value value;
    QString dataSet;
    QString name;
    Special special = Special::PageNumber;
    std::vector<std::unique_ptr<ExprNode>> args;
    // Set by the checker: the node's type, and for a field, parameter or total the slot the
    // caller's names gave it (the evaluator asks its context by that slot).
    ValueType type = ValueType::Any;
    int slot = -1;
    Function function = Function::Unknown;  // a call's function, found by the checker
};

// A parsed expression and its source text, shared by every control or band that holds it.
struct Expression {
    QString source;
    std::unique_ptr<ExprNode> root;
    bool readsPageCount = false;
    bool readsTotals = false;
};

}  // namespace ostrivan::engine
