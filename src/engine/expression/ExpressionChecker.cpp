// SPDX-License-Identifier: Apache-2.0
#include "engine/expression/ExpressionChecker.h"

#include <QStringList>

namespace ostrivan::engine {

// Checks a parsed expression bottom-up and writes into its nodes what evaluation later reads.
// checkExpression clears the expression's flags and starts a Checker at the root; each operand is
// checked before the node that uses it, because the rules compare the types already stored in the
// children. Names go through the caller's ExpressionNames, which supply a type and a slot, and
// functions go through a fixed table. The first fault throws a TypeError, which checkExpression
// turns into its message and a Null result.
QString valueTypeName(ValueType type) {
    switch (type) {
        case ValueType::Null:
            return QStringLiteral("null");
        case ValueType::Number:
            return QStringLiteral("数");
        case ValueType::Text:
            return QStringLiteral("文本");
        case ValueType::Boolean:
            return QStringLiteral("真假值");
        case ValueType::Date:
            return QStringLiteral("日期");
        case ValueType::Any:
            break;
    }
    return QStringLiteral("任意值");
}

// The test is one-way: NULL fits where a number is wanted, but a number does not fit where Null is
// wanted. An actual type of Any passes here, which leaves the real test to the evaluator, where
// the value is converted or refused.
bool fits(ValueType wanted, ValueType actual) {
    return wanted == ValueType::Any || actual == ValueType::Any || actual == ValueType::Null ||
           wanted == actual;
}

QString unfitType(ValueType wanted, ValueType actual) {
    if (fits(wanted, actual)) return {};
    return QStringLiteral("应为%1,这个表达式的值是%2").arg(valueTypeName(wanted), valueTypeName(actual));
}

namespace {

// Carries the finished message, position included, from any depth of the tree up to
// checkExpression, which catches it.
struct TypeError {
    QString message;
};

// A function of the language: its name, how many arguments, their types and its result's.
struct FunctionSpec {
    // In lower case, as the call node's name is; the lookup compares exactly.
    const char* name;
    std::vector<ValueType> args;  // Any: any type
    // Counted from the end: round has two argument types and 1 here, so it takes one or two
    // arguments.
    int optional;                 // trailing arguments that may be left out
    ValueType result;             // Any: the type of the first argument
};

const FunctionSpec* function(const QString& name) {
    using T = ValueType;
    // Built once, at the first call, and kept for the whole run, so the returned pointers stay
    // valid. An unknown name gives nullptr, which the caller must test.
    static const FunctionSpec functions[] = {
        {"isnull", {T::Any}, 0, T::Boolean},
        {"ifnull", {T::Any, T::Any}, 0, T::Any},
        {"year", {T::Date}, 0, T::Number},
        {"month", {T::Date}, 0, T::Number},
        {"day", {T::Date}, 0, T::Number},
        {"hour", {T::Date}, 0, T::Number},
        {"minute", {T::Date}, 0, T::Number},
        {"weekday", {T::Date}, 0, T::Number},
        {"date", {T::Number, T::Number, T::Number}, 0, T::Date},
        {"adddays", {T::Date, T::Number}, 0, T::Date},
        {"addmonths", {T::Date, T::Number}, 0, T::Date},
        {"daysbetween", {T::Date, T::Date}, 0, T::Number},
        {"format", {T::Any, T::Text}, 0, T::Text},
        {"text", {T::Any}, 0, T::Text},
        {"round", {T::Number, T::Number}, 1, T::Number},
        {"abs", {T::Number}, 0, T::Number},
        {"len", {T::Text}, 0, T::Number},
        {"trim", {T::Text}, 0, T::Text},
        {"left", {T::Text, T::Number}, 0, T::Text},
        {"right", {T::Text, T::Number}, 0, T::Text},
        {"upper", {T::Text}, 0, T::Text},
        {"lower", {T::Text}, 0, T::Text},
    };
    for (const FunctionSpec& f : functions)
        if (name == QLatin1String(f.name)) return &f;
    return nullptr;
}

// The function's place in the table above, as the evaluator dispatches on it.
Function functionId(const FunctionSpec* f) {
    // The index found here is cast straight to Function, so this order must equal the enum's:
    // "year" is at 2, and so is Function::Year. A new function needs an entry in the table, here,
    // in the enum and in functionList(), and a case in the evaluator's call(); a name left out
    // here becomes Unknown.
    static const char* const order[] = {"isnull", "ifnull",  "year",  "month",   "day",       "hour",
                                        "minute", "weekday", "date",  "adddays", "addmonths", "daysbetween",
                                        "format", "text",    "round", "abs",     "len",       "trim",
                                        "left",   "right",   "upper", "lower"};
    for (size_t i = 0; i < std::size(order); ++i)
        if (qstrcmp(order[i], f->name) == 0) return Function(i);
    return Function::Unknown;
}

QString functionList() {
    return QStringLiteral(
        "isNull、ifNull、year、month、day、hour、minute、weekday、date、addDays、addMonths、daysBetween、"
        "format、text、round、abs、len、trim、left、right、upper、lower");
}

class Checker {
public:
    Checker(Expression& expression, const ExpressionNames& names) : expression_(expression), names_(names) {}

    // Children must be visited through this method and not through type() directly, since want()
    // and the operator rules read the stored n.type.
    ValueType check(ExprNode& n) {
        n.type = type(n);
        return n.type;
    }

private:
    [[noreturn]] void fail(const ExprNode& n, const QString& what) const {
        throw TypeError{QStringLiteral("第 %1 个字符%2").arg(n.pos + 1).arg(what)};
    }
    // Needs n to have been checked already; `where` is the piece of the message that names the
    // place, such as the condition of an if.
    void want(const ExprNode& n, ValueType wanted, const QString& where) {
        if (!fits(wanted, n.type))
            fail(n, QStringLiteral("处%1应为%2,这里是%3")
                        .arg(where, valueTypeName(wanted), valueTypeName(n.type)));
    }
    // Gives back the source spelling of the one-letter operator codes, for use in messages.
    static QString opName(char op) {
        switch (op) {
            case 'l':
                return QStringLiteral("<=");
            case 'g':
                return QStringLiteral(">=");
            case '!':
                return QStringLiteral("<>");
            case 'a':
                return QStringLiteral("and");
            case 'o':
                return QStringLiteral("or");
            case 'n':
                return QStringLiteral("not");
            default:
                return QString(QLatin1Char(op));
        }
    }
    // Two types that must agree (comparison operands, the branches of an if): the known one.
    ValueType agree(const ExprNode& at, ValueType a, ValueType b, const QString& what) const {
        // NULL and Any give way to the other side: Null with Number is Number, and Any with Text
        // is Text. Any with Null stays Any, in either order, and Null with Null stays Null. Two
        // different known types are the only failure.
        if (a == ValueType::Null || a == ValueType::Any) return b == ValueType::Null ? a : b;
        if (b == ValueType::Null || b == ValueType::Any || a == b) return a;
        fail(at, QStringLiteral("处%1的类型不同(%2 与 %3)").arg(what, valueTypeName(a), valueTypeName(b)));
    }

    ValueType type(ExprNode& n) {
        switch (n.kind) {
            case ExprNode::Literal:
                return n.value.type;
            case ExprNode::Field:
                return resolved(n, names_.field ? names_.field(n.dataSet, n.name) : anyName());
            case ExprNode::Parameter:
                return resolved(n, names_.parameter ? names_.parameter(n.name) : anyName());
            case ExprNode::Total:
                // Set as soon as a total appears anywhere in the tree, even in a branch that may
                // never be evaluated.
                expression_.readsTotals = true;
                return resolved(n, names_.total ? names_.total(n.name) : anyName());
            case ExprNode::SpecialValue:
                if (n.special == Special::PageCount) expression_.readsPageCount = true;
                return n.special == Special::PrintDate ? ValueType::Date : ValueType::Number;
            case ExprNode::Unary: {
                check(*n.args[0]);
                if (n.op == '-') {
                    want(*n.args[0], ValueType::Number, QStringLiteral("负号后"));
                    // The result is Number even when the operand is NULL or Any; at run time the
                    // value may still be NULL.
                    return ValueType::Number;
                }
                want(*n.args[0], ValueType::Boolean, QStringLiteral("not 后"));
                return ValueType::Boolean;
            }
            case ExprNode::Binary:
                return binary(n);
            case ExprNode::If: {
                // All three parts are checked before any rule is applied, so both branches have
                // their types when agree() compares them.
                for (auto& arg : n.args) check(*arg);
                want(*n.args[0], ValueType::Boolean, QStringLiteral("if 的条件"));
                return agree(n, n.args[1]->type, n.args[2]->type, QStringLiteral("then 与 else 两个分支"));
            }
            case ExprNode::Call:
                return call(n);
        }
        return ValueType::Any;
    }
    // Stands in for a resolver that was not set: the name counts as found, with type Any and slot
    // -1.
    static NameInfo anyName() {
        NameInfo info;
        info.found = true;
        return info;
    }
    ValueType resolved(ExprNode& n, const NameInfo& info) {
        if (!info.found) fail(n, QStringLiteral("处:%1").arg(info.why));
        // Checking again with other names overwrites the slot, so the last check decides what the
        // evaluator asks its context for.
        n.slot = info.slot;
        return info.type;
    }
    ValueType binary(ExprNode& n) {
        const ValueType a = check(*n.args[0]), b = check(*n.args[1]);
        const QString op = opName(n.op);
        switch (n.op) {
            case '+':
            case '-':
            case '*':
            case '/':
            case '%':
                // Fails at the first operand that does not fit and reports that operand's own
                // position, not the operator's. A text beside "+" also gets the hint to join texts
                // with "&".
                for (const auto& arg : n.args)
                    if (!fits(ValueType::Number, arg->type))
                        fail(*arg, QStringLiteral("处“%1”两边应为数,这里是%2%3")
                                       .arg(op, valueTypeName(arg->type),
                                            n.op == '+' && arg->type == ValueType::Text
                                                ? QStringLiteral("(连接文本用 &)")
                                                : QString()));
                return ValueType::Number;
            case '&':
                // Joins operands of any type, so nothing is tested beyond the operands themselves.
                return ValueType::Text;
            case 'a':
            case 'o':
                want(*n.args[0], ValueType::Boolean, QStringLiteral("“%1”左边").arg(op));
                want(*n.args[1], ValueType::Boolean, QStringLiteral("“%1”右边").arg(op));
                return ValueType::Boolean;
            case '=':
            case '!':
                agree(n, a, b, QStringLiteral("“%1”两边").arg(op));
                return ValueType::Boolean;
            default: {
                // Reached by <, >, <= and >=. A Boolean beside an Any agrees as Boolean and is
                // refused as well; two operands of type Any pass and are compared by their values
                // at run time.
                const ValueType t = agree(n, a, b, QStringLiteral("“%1”两边").arg(op));
                if (t == ValueType::Boolean) fail(n, QStringLiteral("处真假值不能比大小(“%1”)").arg(op));
                return ValueType::Boolean;
            }
        }
    }
    ValueType call(ExprNode& n) {
        const FunctionSpec* f = function(n.name);
        if (!f) fail(n, QStringLiteral("处的函数“%1”未知;函数有 %2").arg(n.name, functionList()));
        n.function = functionId(f);
        // For round this gives most = 2 and least = 1, and the message names a range; where the
        // two are equal it names one number.
        const int most = int(f->args.size()), least = most - f->optional;
        const int given = int(n.args.size());
        if (given < least || given > most)
            fail(n, QStringLiteral("处的 %1() 要 %2 个参数,这里有 %3 个")
                        .arg(n.name, least == most ? QString::number(most)
                                                   : QStringLiteral("%1 到 %2").arg(least).arg(most))
                        .arg(given));
        // Goes argument by argument, so the leftmost faulty one is reported.
        for (int i = 0; i < given; ++i) {
            check(*n.args[size_t(i)]);
            want(*n.args[size_t(i)], f->args[size_t(i)],
                 QStringLiteral("%1() 的第 %2 个参数").arg(n.name).arg(i + 1));
        }
        // The type comes from both arguments instead of the table: ifNull of a Number and NULL is
        // Number, and of two Any values it is Any.
        if (n.name == u"ifnull")
            return agree(n, n.args[0]->type, n.args[1]->type, QStringLiteral("ifNull() 的值与默认值"));
        // The table lets any type into format(); this narrows it to numbers and dates, with Any
        // and NULL let through for the evaluator to decide.
        if (n.name == u"format" && n.args[0]->type != ValueType::Any && n.args[0]->type != ValueType::Null &&
            n.args[0]->type != ValueType::Number && n.args[0]->type != ValueType::Date)
            fail(*n.args[0], QStringLiteral("处 format() 格式化的应为数或日期,这里是%1")
                                 .arg(valueTypeName(n.args[0]->type)));
        return f->result;
    }

    Expression& expression_;
    // A reference, so the names must outlive the Checker, which lasts for one checkExpression
    // call.
    const ExpressionNames& names_;
};

}  // namespace

// The flags are cleared first because the walk only ever sets them; without this a second check
// would keep old answers. `error` is written only on a fault, and a plain NULL expression returns
// Null too, so the caller must look at `error` to tell the two apart. The root must not be null.
ValueType checkExpression(Expression& expression, const ExpressionNames& names, QString* error) {
    expression.readsPageCount = false;
    expression.readsTotals = false;
    try {
        return Checker(expression, names).check(*expression.root);
    } catch (const TypeError& e) {
        *error = e.message;
        return ValueType::Null;
    }
}

}  // namespace ostrivan::engine
