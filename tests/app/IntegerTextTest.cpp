// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <optional>

#include "app/Error.h"
#include "app/IntegerText.h"

namespace {

// Feeds strToInt a table of texts and checks either the number or the error. Each row of
// integerCases becomes one run of the parameterised test: a row with a value must convert to it, a
// row with an empty optional must throw an Error that quotes the text. A separate test passes over
// a million characters and expects only their start in the message.
struct IntegerCase {
    const char* text;
    std::optional<int> value;  // empty: a conversion error
};

// GoogleTest calls this to describe a row in its output; without it the struct would be shown as
// raw bytes.
void PrintTo(const IntegerCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class IntegerTextTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerTextTest, ConvertsOrNamesTheText) {
    const IntegerCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    if (c.value) {
        EXPECT_EQ(ostrivan::strToInt(text), *c.value);
        return;
    }
    try {
        const int got = ostrivan::strToInt(text);
        ADD_FAILURE() << "accepted as " << got;
    } catch (const ostrivan::Error& e) {
        // The text is quoted exactly as given, leading blanks and tabs included.
        EXPECT_EQ(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

// Hex is limited by value, not by the number of digits: $0FFFFFFFF still fits 32 bits and is -1,
// while $100000000 needs 33 and is refused. The lowest int is written -2147483647 - 1 because
// 2147483648 does not fit an int literal.
const IntegerCase integerCases[] = {
    // every way of writing 0
    {"0", 0},
    {"+0", 0},
    {"-0", 0},
    {"000", 0},
    {"$0", 0},
    {"0x0", 0},
    {"0X0", 0},
    {"x0", 0},
    {"X0", 0},
    {" 0", 0},
    {"   0", 0},
    {"$00000000000", 0},
    // decimal
    {"1", 1},
    {"-1", -1},
    {"+17", 17},
    {"  -42", -42},
    {"0012", 12},
    {"2147483647", 2147483647},
    {"-2147483648", -2147483647 - 1},
    {"2147483648", {}},
    {"-2147483649", {}},
    {"99999999999999999999", {}},
    // hexadecimal: unsigned, the 32-bit pattern is the value
    {"$1F", 31},
    {"0x1f", 31},
    {"x1F", 31},
    {"X1f", 31},
    {" $A", 10},
    {"0x7FFFFFFF", 2147483647},
    {"0x80000000", -2147483647 - 1},
    {"$FFFFFFFF", -1},
    {"$0FFFFFFFF", -1},
    {"$100000000", {}},
    // not numbers
    {"", {}},
    {" ", {}},
    {"abc", {}},
    {"0 ", {}},
    {"1 2", {}},
    {"\t0", {}},
    {"+", {}},
    {"-", {}},
    {"$", {}},
    {"0x", {}},
    {"x", {}},
    {"+-1", {}},
    {"--1", {}},
    {"$-1", {}},
    {"-$1", {}},
    {"-0x1", {}},
    {"+x1", {}},
    {"0x1G", {}},
    {"1.0", {}},
    {"1e3", {}},
    {"１", {}},
    {"一", {}},
    {"12a", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, IntegerTextTest, ::testing::ValuesIn(integerCases));

}  // namespace

namespace {

TEST(IntegerText, AMegabyteOfTextIsQuotedByItsStart) {
    // 2 + 1048576 characters make the 1048578 that the message has to report.
    const QString text = QStringLiteral("9x") + QString(1 << 20, u'9');
    try {
        ostrivan::strToInt(text);
        ADD_FAILURE() << "accepted";
    } catch (const ostrivan::Error& e) {
        EXPECT_LT(e.message().size(), 400);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("'9x999"))) << e.what();
        EXPECT_TRUE(
            e.message().endsWith(QStringLiteral("…(共 1048578 个字符)' is not a valid integer value")))
            << e.what();
    }
}

}  // namespace
