// SPDX-License-Identifier: Apache-2.0
// Outside values quoted in titles and messages: the start kept, the cut marked, the size bounded.
#include <gtest/gtest.h>

#include "app/BoundedText.h"

using namespace ostrivan;

namespace {

TEST(BoundedText, KeepsTheStartAndMarksTheCut) {
    const QString million(1 << 20, u'1');
    const QString emoji = QString(20, u'x') + QString::fromUtf8("😀").repeated(50);  // pairs from 20 on
    const struct {
        QString text;
        qsizetype limit;
        QString expected;
    } cases[] = {
        {QStringLiteral("维修派工单 12"), 80, QStringLiteral("维修派工单 12")},
        {QString(80, u'a'), 80, QString(80, u'a')},
        {QString(81, u'a'), 80, QString(69, u'a') + QStringLiteral("…(共 81 个字符)")},
        {million, 300, QString(284, u'1') + QStringLiteral("…(共 1048576 个字符)")},
        // The cut falls inside a surrogate pair: the pair goes whole.
        {emoji, 33, QString(20, u'x') + QStringLiteral("…(共 120 个字符)")},
        {emoji, 35, QString(20, u'x') + QString::fromUtf8("😀") + QStringLiteral("…(共 120 个字符)")},
        // A limit too small for the mark keeps only the start.
        {QString(30, u'b'), 5, QString(5, u'b')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        const QString got = bounded(c.text, c.limit);
        EXPECT_EQ(got, c.expected);
        EXPECT_LE(got.size(), c.limit);
        EXPECT_EQ(bounded(got, c.limit), got);  // cutting again changes nothing
    }
    EXPECT_EQ(bounded(million).size(), kQuotedValueLength);
}

}  // namespace
