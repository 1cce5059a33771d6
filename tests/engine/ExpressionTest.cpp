// SPDX-License-Identifier: Apache-2.0
// The report's expression language: what it computes, and where a wrong expression is refused.
#include <gtest/gtest.h>

#include <QDateTime>

#include "app/Error.h"
#include "engine/expression/ExpressionChecker.h"
#include "engine/expression/ExpressionEvaluator.h"
#include "engine/expression/ExpressionParser.h"

using namespace ostrivan;
using namespace ostrivan::engine;

namespace {

// Fields of the current row: hours 7.5 (number), team 电工班 (text), begin 2026-11-03 08:30
// (date), none NULL (a number); Rows.qty 3 in another data set; parameter ?Who 张三 (text);
// total #Hours 12.25; page 2 of 5, row 4, row 2 of its group.
struct Row : ExpressionContext {
    // The slot is the field's position in the table of rowNames(), so both must change together.
    // Slot 3, `none`, has no case of its own: it falls to the default, whose empty Value is the
    // NULL.
    Value field(int slot) const override {
        switch (slot) {
            case 0:
                return Value::ofNumber(7.5);
            case 1:
                return Value::ofText(QStringLiteral("电工班"));
            case 2:
                return Value::ofDate(QDateTime(QDate(2026, 11, 3), QTime(8, 30)));
            case 4:
                return Value::ofNumber(3);
            default:
                return {};
        }
    }
    // The index is ignored: whatever parameter the checker let through has this value, and total()
    // does the same with its number.
    Value parameter(int) const override { return Value::ofText(QStringLiteral("张三")); }
    Value total(int) const override { return Value::ofNumber(12.25); }
    Value special(Special s) const override {
        switch (s) {
            case Special::PageNumber:
                return Value::ofNumber(2);
            case Special::PageCount:
                return Value::ofNumber(5);
            case Special::PrintDate:
                // 45 days after the row's `begin` (27 to the end of November and 18 in December),
                // which the DaysBetween case relies on.
                return Value::ofDate(QDateTime(QDate(2026, 12, 18), QTime(9, 0)));
            case Special::RowNumber:
                return Value::ofNumber(4);
            case Special::GroupRowNumber:
                return Value::ofNumber(2);
        }
        return {};
    }
};

// What the checker asks about names: whether one exists, its type, and for a field the slot that
// evaluation later passes to Row::field(). The three lookups are separate, so a parameter and a
// field could share a name.
ExpressionNames rowNames() {
    ExpressionNames names;
    names.field = [](const QString& set, const QString& field) {
        // The order is the slot number: `hours` is 0 and Rows.qty is 4. An empty set name stands
        // for a field written without one, so `qty` alone is not found, and neither is Rows.hours.
        static const struct {
            const char* set;
            const char* name;
            ValueType type;
        } fields[] = {{"", "hours", ValueType::Number}, {"", "team", ValueType::Text},
                      {"", "begin", ValueType::Date},   {"", "none", ValueType::Number},
                      {"Rows", "qty", ValueType::Number}};
        NameInfo info;
        for (size_t i = 0; i < std::size(fields); ++i)
            if (set == QLatin1String(fields[i].set) && field == QLatin1String(fields[i].name)) {
                info.found = true;
                info.type = fields[i].type;
                info.slot = int(i);
                return info;
            }
        // Reached only when no entry matched, with `found` still unset. The checker puts the
        // character's position in front of this reason, as the UnknownField case shows.
        info.why = QStringLiteral("没有字段“%1”").arg(field);
        return info;
    };
    names.parameter = [](const QString& name) {
        NameInfo info;
        // Names are compared exactly, so ?Whom is unknown. The reason below is filled in either
        // way and matters only when `found` is false; the totals work alike.
        info.found = name == u"Who";
        info.type = ValueType::Text;
        info.why = QStringLiteral("没有参数“%1”").arg(name);
        return info;
    };
    names.total = [](const QString& name) {
        NameInfo info;
        info.found = name == u"Hours";
        info.type = ValueType::Number;
        info.why = QStringLiteral("没有合计“%1”").arg(name);
        return info;
    };
    return names;
}

// The value's plain text, "type:" in front; or "error: ..." from the parser, the checker or the run.
std::string outcome(const char* source) {
    // Runs the three stages in order and stops at the first that refuses, so a case's expected
    // text also shows that the earlier stages let the expression pass.
    QString error;
    auto expression = parseExpression(QString::fromUtf8(source), &error);
    if (!expression) return "error: " + error.toStdString();
    // The checker reports a refusal through `error`, not through its return value, so the text is
    // tested before the type is used.
    const ValueType type = checkExpression(*expression, rowNames(), &error);
    if (!error.isEmpty()) return "error: " + error.toStdString();
    // Faults that depend on the values, such as a result with too many digits, are thrown as Error
    // only here.
    try {
        const Value v = evaluate(*expression, Row());
        // The type in front is the one the checker worked out, not the value's own. That is why
        // hours / 0 gives "数:NULL": the expression is a number although this result is NULL.
        const std::string shown = v.isNull() ? "NULL" : plainText(v).toStdString();
        return valueTypeName(type).toStdString() + ":" + shown;
    } catch (const Error& e) {
        return "error: " + e.message().toStdString();
    }
}

// One row of a table: `name` becomes part of the test's name, so gtest wants it unique within its
// table and made of letters and digits. `expected` is the whole text outcome() returns, compared
// exactly.
struct Case {
    const char* name;
    const char* source;
    const char* expected;
};
std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// The fixture holds no state. It is a type of its own, apart from ExpressionErrors, so that each
// table is instantiated for its own test.
class ExpressionValues : public ::testing::TestWithParam<Case> {};
TEST_P(ExpressionValues, Compute) { EXPECT_EQ(outcome(GetParam().source), GetParam().expected); }

// NULL behaves differently by operator: arithmetic passes it on, & joins it as empty text, and a
// comparison with it is false, even <>. Some results by hand: 1 + 6 - 2 is 5; 31 January plus a
// month is 28 February, and a day more is 1 March; 3 November 2026 is a Tuesday, which is 2
// counting from Monday. Halves round away from zero as written in decimal, though a double holds
// 2.675 slightly below it: 2.68 + -1 gives 1.68.
const Case kValues[] = {
    {"Precedence", "1 + 2 * 3 - 4 / 2", "数:5"},
    {"Parentheses", "(1 + 2) * 3", "数:9"},
    {"Remainder", "17 % 5", "数:2"},
    {"NegationBindsTight", "-2 * -3", "数:6"},
    {"DecimalSumsShowAsWritten", "0.1 + 0.2", "数:0.3"},
    {"LargeNumberWithoutExponent", "1000000 * 1000000 * 1000000", "数:1000000000000000000"},
    {"DivisionByZeroIsNull", "hours / 0", "数:NULL"},
    {"NullFlowsThroughArithmetic", "none * 2 + 1", "数:NULL"},
    {"JoiningTurnsValuesIntoText", "team & ':' & hours & '工时'", "文本:电工班:7.5工时"},
    {"JoiningNullIsEmpty", "'[' & none & ']'", "文本:[]"},
    {"QuotesDoubledInText", "'it''s' & \" \"\"ok\"\"\"", "文本:it's \"ok\""},
    {"ComparisonOfNumbers", "hours >= 7.5 and hours < 8", "真假值:true"},
    {"ComparisonOfTexts", "team = '电工班'", "真假值:true"},
    {"ComparisonOfDates", "begin > date(2026, 11, 1)", "真假值:true"},
    {"NotEqualTwoWays", "hours <> 7.5 or hours != 7.5", "真假值:false"},
    {"ComparisonWithNullIsFalse", "none = 0 or none <> 0", "真假值:false"},
    {"NotAndOrKeywordsAnyCase", "NOT (hours > 8) AND team = '电工班' Or false", "真假值:true"},
    {"IfThenElse", "if hours > 8 then '加班' else '正常'", "文本:正常"},
    {"NestedIf", "if none > 1 then 'a' else if isNull(none) then 'b' else 'c'", "文本:b"},
    {"IfWithNullBranch", "if hours > 1 then null else 3", "数:NULL"},
    {"IsNull", "isNull(none) and not isNull(hours)", "真假值:true"},
    {"IfNullGivesTheDefault", "ifNull(none, 0) + ifNull(hours, 0)", "数:7.5"},
    {"DateParts", "year(begin) & '/' & month(begin) & '/' & day(begin) & ' ' & hour(begin) & ':' & minute(begin)",
     "文本:2026/11/3 8:30"},
    {"Weekday", "weekday(begin)", "数:2"},
    {"AddMonthsAndDays", "addDays(addMonths(date(2026, 1, 31), 1), 1)", "日期:2026-03-01"},
    {"DaysBetween", "daysBetween(begin, @PrintDate)", "数:45"},
    {"InvalidDateIsNull", "date(2026, 2, 30)", "日期:NULL"},
    {"FormatNumber", "format(#Hours * 1000, '#,##0.00')", "文本:12,250.00"},
    {"FormatRoundsHalfAway", "format(2.675, '0.00')", "文本:2.68"},
    {"FormatDate", "format(begin, 'yyyy年mm月dd日 hh:nn')", "文本:2026年11月03日 08:30"},
    {"FormatNullIsEmpty", "format(none, '0.00')", "文本:"},
    {"Round", "round(2.675, 2) + round(-0.5)", "数:1.68"},
    {"TextFunctions", "upper(left('abcdef', 2)) & lower(right('ABCDEF', 2)) & len(trim('  xy ')) & text(true)",
     "文本:ABef2true"},
    {"DateAsText", "text(date(2026, 1, 2))", "文本:2026-01-02"},
    {"ParameterAndOtherDataSet", "?Who & Rows.qty", "文本:张三3"},
    {"PageAndRows", "'第 ' & @PageNumber & ' 页 共 ' & @PageCount & ' 页,第 ' & @RowNumber & '/' & @GroupRowNumber",
     "文本:第 2 页 共 5 页,第 4/2"},
    {"ChineseNamesAndSpaces", "  team  ", "文本:电工班"},
    {"FifteenDigitsAreExact", "123456789012345 & '|' & 0.000123456789012345", "文本:123456789012345|0.000123456789012345"},
    {"LargeFiguresOfFewDigitsAreExact", "1.5 * 10000000000000000 & '|' & 1000000000000000000000",
     "文本:15000000000000000|1000000000000000000000"},
};
// Runs the Compute test once per row and names each run after its case, so a failure shows which
// expression broke.
INSTANTIATE_TEST_SUITE_P(Expressions, ExpressionValues, ::testing::ValuesIn(kValues), caseName);

// Refusals go through the same outcome() as values, so a wrong expression that is accepted shows
// up as a value in place of the expected error.
class ExpressionErrors : public ::testing::TestWithParam<Case> {};
TEST_P(ExpressionErrors, NameTheCharacter) { EXPECT_EQ(outcome(GetParam().source), GetParam().expected); }

// Positions count characters from 1, and the end of the text is one past the last: "hours + " has
// 8 characters, so the missing operand is at 9. A fault in one operand is placed at that operand,
// while a mismatch between both sides of a comparison is placed at the operator: `=` in "team = 1"
// is character 6. For digits, 123456789 * 1000000001 needs 18 and is refused at the `*`.
// 999999999999999 * 2 needs 16 and is refused when it is to be shown, still at the operator that
// made it.
const Case kErrors[] = {
    {"Empty", "  ", "error: 第 1 个字符处缺少表达式"},
    {"UnclosedQuote", "'abc", "error: 第 1 个字符的引号没有配对的引号"},
    {"UnknownSymbol", "hours ^ 2", "error: 第 7 个字符的“^”不是表达式里能用的符号"},
    {"MissingOperand", "hours + ", "error: 第 9 个字符处应为值、字段、参数或“(”,而不是表达式的结尾"},
    {"TwoValuesInARow", "hours 2", "error: 第 7 个字符处应为运算符或表达式的结尾,而不是“2”"},
    {"UnclosedParenthesis", "(1 + 2", "error: 第 7 个字符处应为“)”,而不是表达式的结尾"},
    {"ChainedComparison", "1 < 2 < 3", "error: 第 7 个字符处不能连着比较(用 and 连接两个比较)"},
    {"IfWithoutElse", "if hours > 1 then 2", "error: 第 20 个字符处应为“else”,而不是表达式的结尾"},
    {"KeywordAsValue", "hours + then", "error: 第 9 个字符处的“then”是关键字,这里应为值"},
    {"DigitsThenLetters", "12ab", "error: 第 3 个字符处数字后面紧跟着字母"},
    {"DotWithoutDigits", "1. + 2", "error: 第 3 个字符处小数点后缺少数字"},
    {"BareMarker", "? + 1", "error: 第 1 个字符的“?”后面缺少名称"},
    {"UnknownSpecial", "@Today", "error: 第 1 个字符的“@Today”未知:特殊值为 @PageNumber、@PageCount、@PrintDate、@RowNumber、@GroupRowNumber"},
    {"UnknownField", "hours + hour", "error: 第 9 个字符处:没有字段“hour”"},
    {"UnknownParameter", "?Whom", "error: 第 1 个字符处:没有参数“Whom”"},
    {"UnknownTotal", "#Hour * 2", "error: 第 1 个字符处:没有合计“Hour”"},
    {"TextPlusNumber", "team + 1", "error: 第 1 个字符处“+”两边应为数,这里是文本(连接文本用 &)"},
    {"NotOfNumber", "not hours", "error: 第 5 个字符处not 后应为真假值,这里是数"},
    {"AndOfText", "hours > 1 and team", "error: 第 15 个字符处“and”右边应为真假值,这里是文本"},
    {"ComparingTextWithNumber", "team = 1", "error: 第 6 个字符处“=”两边的类型不同(文本 与 数)"},
    {"OrderingBooleans", "true < false", "error: 第 6 个字符处真假值不能比大小(“<”)"},
    {"IfConditionNotBoolean", "if hours then 1 else 2", "error: 第 4 个字符处if 的条件应为真假值,这里是数"},
    {"IfBranchesDiffer", "if hours > 1 then 'a' else 2", "error: 第 1 个字符处then 与 else 两个分支的类型不同(文本 与 数)"},
    {"UnknownFunction", "sum(hours)",
     "error: 第 1 个字符处的函数“sum”未知;函数有 isNull、ifNull、year、month、day、hour、minute、weekday、date、"
     "addDays、addMonths、daysBetween、format、text、round、abs、len、trim、left、right、upper、lower"},
    {"TooFewArguments", "ifNull(none)", "error: 第 1 个字符处的 ifnull() 要 2 个参数,这里有 1 个"},
    {"TooManyArguments", "round(1, 2, 3)", "error: 第 1 个字符处的 round() 要 1 到 2 个参数,这里有 3 个"},
    {"ArgumentOfWrongType", "year(team)", "error: 第 6 个字符处year() 的第 1 个参数应为日期,这里是文本"},
    {"FormatOfText", "format(team, '0.00')", "error: 第 8 个字符处 format() 格式化的应为数或日期,这里是文本"},
    {"DefaultOfOtherType", "ifNull(team, 0)", "error: 第 1 个字符处ifNull() 的值与默认值的类型不同(文本 与 数)"},
    // Numbers are exact to 15 significant digits: more is refused rather than printed rounded.
    {"LiteralOfMoreThanFifteenDigits", "123456789012345678",
     "error: 第 1 个字符处的数 123456789012345678 有 18 位有效数字,超过了能准确计算的 15 位"},
    {"DecimalLiteralOfMoreThanFifteenDigits", "hours + 0.1234567890123456",
     "error: 第 9 个字符处的数 0.1234567890123456 有 16 位有效数字,超过了能准确计算的 15 位"},
    {"ProductThatLosesDigits", "123456789 * 1000000001", "error: 第 11 个字符处的结果超过 15 位有效数字,无法准确计算"},
    {"SumThatLosesDigits", "10000000000000000 + 1", "error: 第 19 个字符处的结果超过 15 位有效数字,无法准确计算"},
    {"SixteenDigitsShown", "(999999999999999 + 999999999999999) & ''",
     "error: 第 18 个字符处的值超过 15 位有效数字,无法准确显示"},
    {"SixteenDigitsFormatted", "format(999999999999999 * 2, '0')",
     "error: 第 24 个字符处的值超过 15 位有效数字,无法准确显示"},
};
// The same naming as for the values; the test names stay distinct because the fixture's name is
// part of them.
INSTANTIATE_TEST_SUITE_P(Expressions, ExpressionErrors, ::testing::ValuesIn(kErrors), caseName);

// Positions count from where the expression stands in a larger text.
TEST(Expression, ErrorsCountFromTheOffset) {
    QString error;
    // "1 +" has three characters, so its end is character 4; the offset of 10 makes that 14 in the
    // message.
    EXPECT_EQ(parseExpression(QStringLiteral("1 +"), &error, 10), nullptr);
    EXPECT_EQ(error.toStdString(), "第 14 个字符处应为值、字段、参数或“(”,而不是表达式的结尾");
}

// Nesting and length are bounded, so a hostile template cannot use up the stack.
TEST(Expression, DeepNestingIsRefused) {
    QString error;
    // Only a part of the message is looked for, so the test does not fix the limit itself, just
    // that 100 levels are beyond it.
    EXPECT_EQ(parseExpression(QString(100, u'(') + u'1' + QString(100, u')'), &error), nullptr);
    EXPECT_NE(error.indexOf(QStringLiteral("嵌套过深")), -1) << error.toStdString();
    // Cleared between the parses, so the text of an earlier refusal cannot satisfy or confuse the
    // next check.
    error.clear();
    // A flat chain without any parentheses, so it is the length that is refused here. 1500
    // additions make 3001 characters.
    EXPECT_EQ(parseExpression(QStringLiteral("1") + QStringLiteral("+1").repeated(1500), &error), nullptr);
    EXPECT_NE(error.indexOf(QStringLiteral("太长")), -1) << error.toStdString();
    error.clear();
    // The other side of the bound: 900 additions, 1801 characters, must still parse. A change of
    // the limit has to stay between the two or move these numbers.
    EXPECT_NE(parseExpression(QStringLiteral("1") + QStringLiteral("+1").repeated(900), &error), nullptr) << error.toStdString();
}

// Read before the data is bound, names are taken as what they will be; a text field that
// holds no number is a run-time error naming the character.
TEST(Expression, TypesKnownOnlyAtRunTime) {
    QString error;
    auto e = parseExpression(QStringLiteral("x * 2"), &error);
    ASSERT_TRUE(e);
    // The empty names have no lookups set, so `x` cannot be resolved to a type. The checker
    // accepts it as an operand of `*`, and the product is a number whatever `x` turns out to be.
    EXPECT_EQ(checkExpression(*e, {}, &error), ValueType::Number);
    EXPECT_TRUE(error.isEmpty());
    // Overrides the field alone and ignores the slot, because no lookup has given `x` a meaningful
    // one.
    struct Text : Row {
        Value field(int) const override { return Value::ofText(QStringLiteral("abc")); }
    };
    try {
        // The expression passed the checker, so the conversion to a number is tried only now, and
        // the message names the operand at character 1, not the `*`.
        evaluate(*e, Text());
        FAIL() << "a text that is no number was multiplied";
    } catch (const Error& err) {
        EXPECT_EQ(err.message().toStdString(), "第 1 个字符处的值“abc”不是数");
    }
    // Text that does hold a number is converted, with the spaces around it ignored: " 21 " times 2
    // is 42.
    struct Digits : Row {
        Value field(int) const override { return Value::ofText(QStringLiteral(" 21 ")); }
    };
    EXPECT_EQ(evaluate(*e, Digits()).number, 42);
}

// How a data set's raw value becomes an expression value: the field's kind decides the type, so a
// decimal delivered as text still becomes a number.
TEST(Expression, FieldValuesByKind) {
    using data::FieldKind;
    EXPECT_EQ(valueOf(QStringLiteral("1234.56"), FieldKind::Decimal).number, 1234.56);
    EXPECT_EQ(valueOf(qlonglong(7), FieldKind::Integer).type, ValueType::Number);
    // An invalid QVariant is how a NULL field arrives; it becomes the Null type and not an empty
    // text, so isNull() and ifNull() can tell the two apart.
    EXPECT_EQ(valueOf(QVariant(), FieldKind::Text).type, ValueType::Null);
    // A date without a time becomes midnight, and in UTC. The expected value has to name UTC too,
    // since QDateTime compares moments and local midnight would differ in most time zones.
    EXPECT_EQ(valueOf(QDate(2026, 1, 2), FieldKind::DateTime).dateTime(), QDateTime(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(valueOf(QStringLiteral("x"), FieldKind::Text).text, QStringLiteral("x"));
}

}  // namespace
