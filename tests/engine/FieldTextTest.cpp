// SPDX-License-Identifier: Apache-2.0
// How a data field turns its value into printed text.
#include <gtest/gtest.h>

#include <QDateTime>

#include "data/MemoryDataSet.h"
#include "engine/FieldText.h"

using namespace ostrivan;
using data::FieldKind;

namespace {

// Runs a table of values through the field printer and compares the printed text, each entry as
// its own named test. A case builds a data set of one column and one row, prints it directly, then
// twice more through a store of kept figures that outlives the case, so later cases meet what
// earlier ones left there. A separate test covers a missing field, a null data set and a set
// without rows.
struct TextCase {
    const char* name;
    FieldKind kind;
    QVariant value;
    const char* mask;
    const char* expected;
};

class FieldTextCases : public ::testing::TestWithParam<TextCase> {};

TEST_P(FieldTextCases, PrintsAsTheRulesSay) {
    const TextCase& c = GetParam();
    // The kind belongs to the column, not the value: the string "8" under mask 0.00 prints 8.00
    // from a Decimal column but plain 8 from a Text one.
    data::MemoryDataSet rows({{QStringLiteral("v"), c.kind}}, {{c.value}});
    // fieldText is given no row number, so the cursor has to stand on the row before the call.
    rows.first();
    EXPECT_EQ(engine::fieldText(&rows, 0, QString::fromUtf8(c.mask)).toStdString(), c.expected);
    // Through the kept figures a generation shares between rows: one store for every case, so a
    // figure kept under the wrong mask or kind would show here.
    static engine::FormattedNumbers kept;
    // The second pass meets a store that has already seen this call, so a kept figure must read
    // back the same as a fresh one.
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(engine::fieldText(&rows, 0, QString::fromUtf8(c.mask), &kept).toStdString(), c.expected);
}

// A null number under a mask prints as zero, while text that cannot be converted prints nothing.
// Rounding can carry, as 99.995 to 100.00, and -0.001 rounds to zero and drops its sign. Each name
// must be unique and made of letters, digits or underscores, because it becomes part of the test's
// name.
const TextCase kTextCases[] = {
    {"IntegerMasked", FieldKind::Integer, qlonglong(8), "0.00", "8.00"},
    {"DecimalMasked", FieldKind::Decimal, QStringLiteral("8"), "0.00", "8.00"},
    {"FloatingMasked", FieldKind::Floating, 7.5, "0.00", "7.50"},
    // Half away from zero on the decimal digits, where a double would give 2.67 / 1.00.
    {"DecimalRoundsHalfUp", FieldKind::Decimal, QStringLiteral("2.675"), "0.00", "2.68"},
    {"DecimalRoundsNegativeAwayFromZero", FieldKind::Decimal, QStringLiteral("-2.675"), "0.00", "-2.68"},
    {"DecimalCarriesIntoIntegerPart", FieldKind::Decimal, QStringLiteral("99.995"), "0.00", "100.00"},
    {"DecimalBeyondDouble", FieldKind::Decimal, QStringLiteral("12345678901234567.125"), "0.00",
     "12345678901234567.13"},
    {"FloatingShortestDigits", FieldKind::Floating, 1.005, "0.00", "1.01"},
    {"NegativeZeroHasNoSign", FieldKind::Decimal, QStringLiteral("-0.001"), "0.00", "0.00"},
    {"ThousandsMask", FieldKind::Decimal, QStringLiteral("1234567.5"), "#,##0.00", "1,234,567.50"},
    {"OptionalDecimals", FieldKind::Decimal, QStringLiteral("3.10"), "0.##", "3.1"},
    {"NullNumberMasked", FieldKind::Decimal, QVariant(), "0.00", "0.00"},
    {"NullIntegerMasked", FieldKind::Integer, QVariant(), "0.00", "0.00"},
    {"NullNumberUnmasked", FieldKind::Decimal, QVariant(), "", ""},
    {"DecimalUnmaskedPlain", FieldKind::Decimal, QStringLiteral("1234.5000"), "", "1234.5"},
    {"DecimalUnmaskedWhole", FieldKind::Decimal, QStringLiteral("12.000"), "", "12"},
    {"FloatingUnmaskedPlain", FieldKind::Floating, 1234567.25, "", "1234567.25"},
    {"IntegerUnmasked", FieldKind::Integer, qlonglong(-42), "", "-42"},
    {"TextIgnoresMask", FieldKind::Text, QStringLiteral("机修班"), "0.00", "机修班"},
    {"NumberAsTextIgnoresMask", FieldKind::Text, QStringLiteral("8"), "0.00", "8"},
    {"NullText", FieldKind::Text, QVariant(), "0.00", ""},
    {"UnconvertibleDecimal", FieldKind::Decimal, QStringLiteral("abc"), "0.00", ""},
    {"UnconvertibleInteger", FieldKind::Integer, QStringLiteral("x1"), "", ""},
    {"DateTimeMasked", FieldKind::DateTime, QDateTime(QDate(2000, 8, 19), QTime(15, 30)), "yyyy-mm-dd hh:nn",
     "2000-08-19 15:30"},
    {"DateUnmasked", FieldKind::DateTime, QDateTime(QDate(2000, 8, 19), QTime(0, 0)), "", "2000-08-19"},
};

INSTANTIATE_TEST_SUITE_P(Engine, FieldTextCases, ::testing::ValuesIn(kTextCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(FieldText, MissingFieldAndNoRowPrintNothing) {
    data::MemoryDataSet rows({{QStringLiteral("manhour"), FieldKind::Integer}}, {});
    rows.first();
    // The same mask gives 0.00 when only the row is lacking, so a column that is not found has to
    // be told apart from a null value.
    EXPECT_EQ(engine::fieldText(&rows, rows.fieldIndex(QStringLiteral("nosuch")), QStringLiteral("0.00")),
              QString());
    EXPECT_EQ(engine::fieldText(nullptr, 0, QStringLiteral("0.00")), QString());
    // No row: a masked number still prints 0.00 (the empty worker row).
    EXPECT_EQ(engine::fieldText(&rows, 0, QStringLiteral("0.00")), QStringLiteral("0.00"));
}

}  // namespace
