// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "app/GbkText.h"

using namespace ostrivan;

// Converts text to GBK and back and pins down what each direction does with input it cannot
// represent: encoding puts a question mark, decoding puts U+FFFD, and isValidGbk tells beforehand
// whether decoding will meet such bytes.
TEST(GbkText, RoundTripsChineseAndAscii) {
    const QString text = QStringLiteral("维修派工单 ID:12 工程部");
    const QByteArray gbk = toGbk(text);
    EXPECT_EQ(gbk.size(), 2 * 8 + 7);  // eight CJK characters of two bytes, seven ASCII
    EXPECT_EQ(fromGbk(std::string_view(gbk.constData(), size_t(gbk.size()))), text);
    EXPECT_TRUE(isValidGbk(std::string_view(gbk.constData(), size_t(gbk.size()))));
}

TEST(GbkText, InvalidBytesBecomeReplacementCharacters) {
    struct Case {
        const char* name;
        std::string bytes;
        QString decoded;
    };
    // A bad byte costs only itself: after \x81 the space is no trail byte, so it survives behind
    // the U+FFFD. The B after \xFF is a separate literal because \xFFB would be read as one hex
    // escape.
    const Case cases[] = {
        {"lone 0xFF", std::string("A\xFF" "B"), QStringLiteral("A\uFFFDB")},
        {"lead byte without trail byte", std::string("\x81 x"), QStringLiteral("\uFFFD x")},
        {"cut lead byte at end", std::string("AB\xCE"), QStringLiteral("AB\uFFFD")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(isValidGbk(c.bytes));
        EXPECT_EQ(fromGbk(c.bytes), c.decoded);
    }
}

// The emoji is two UTF-16 units but one character, so it gives one question mark, not two.
TEST(GbkText, CharactersOutsideGbkBecomeQuestionMarks) {
    EXPECT_EQ(toGbk(QStringLiteral("a\U0001F600b")), QByteArray("a?b"));
}
