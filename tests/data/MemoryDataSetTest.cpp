// SPDX-License-Identifier: Apache-2.0
// Rows kept compactly: whatever width a column's value numbers take (a few distinct values, then
// hundreds, then tens of thousands, then pooled texts), every row reads back the value it was given,
// also after a conversion turns a column's pooled texts into values of their own.
#include <gtest/gtest.h>

#include <iterator>

#include "data/MemoryDataSet.h"

namespace ostrivan::data {
namespace {

// Row i: a team of three, a number of 70,000 (one byte of numbers, then two, then four), a name
// of its own, NULL now and then, and hours of four kinds.
QVariantList row(int i) {
    static const QString teams[] = {QStringLiteral("电工"), QStringLiteral("钳工"), QStringLiteral("焊工")};
    return {teams[i % 3], QVariant(qlonglong(i % 70000)),
            i % 11 == 0 ? QVariant() : QVariant(QStringLiteral("王%1").arg(i)), QVariant(double(i % 4) * 1.25),
            QVariant(int(i % 300))};
}

MemoryDataSet filled(int rows) {
    MemoryDataSet set({{QStringLiteral("team"), FieldKind::Text},
                       {QStringLiteral("n"), FieldKind::Integer},
                       {QStringLiteral("name"), FieldKind::Text},
                       {QStringLiteral("hours"), FieldKind::Floating},
                       {QStringLiteral("small"), FieldKind::Integer}},
                      {});
    for (int i = 0; i < rows; ++i) set.appendRow(row(i));
    set.finishRows();
    return set;
}

TEST(MemoryDataSet, EveryRowReadsBackWhateverWidthItsColumnsTake) {
    MemoryDataSet set = filled(150000);
    ASSERT_EQ(set.rowCount(), 150000);
    int i = 0, wrong = 0;
    for (set.first(); !set.eof(); set.next(), ++i) {
        const QVariantList expected = row(i);
        for (int c = 0; c < set.fieldCount(); ++c)
            if (set.fieldValue(c) != expected[c] || set.fieldValue(c).metaType() != expected[c].metaType())
                if (++wrong <= 5) ADD_FAILURE() << "row " << i << " column " << c;
    }
    EXPECT_EQ(i, 150000);
    EXPECT_EQ(wrong, 0);
    int hours = 0;
    set.forEachValue(3, [&hours](const QVariant&) { return ++hours > 0; });
    EXPECT_EQ(hours, 4);
}

TEST(MemoryDataSet, PooledTextsConvertedIntoValuesReadBackOnTheirRows) {
    MemoryDataSet set = filled(9000);
    // A conversion that changes the names makes each a value of its own, numbered past 255.
    set.convertValues(2, [](const QVariant& v) { return v.isNull() ? v : QVariant(v.toString() + u'!'); });
    int i = 0, wrong = 0;
    for (set.first(); !set.eof(); set.next(), ++i) {
        const QVariant name = set.fieldValue(2);
        const bool right = i % 11 == 0 ? name.isNull() : name.toString() == QStringLiteral("王%1!").arg(i);
        if (!right && ++wrong <= 5) ADD_FAILURE() << "row " << i << ": " << name.toString().toStdString();
    }
    EXPECT_EQ(wrong, 0);
}

// A column of names that do not repeat keeps each row's text of its own from some thousand rows
// on, 256 rows to a deflated block. Texts of every shape, before that row and after it and at a
// block's edges, read back exactly as given, their type with them: the empty text apart from
// NULL, a text of its own that also repeats, characters beyond the first plane, a lone
// surrogate (no valid UTF-16, kept as it is), a long text, a number among the texts; and again
// in a second walk, and with two such columns read side by side.
TEST(MemoryDataSet, OwnTextsOfEveryShapeReadBackAsGivenInEveryWalk) {
    const QVariant odd[] = {QVariant(QStringLiteral("")),
                            QVariant(),
                            QVariant(QStringLiteral("重名")),
                            QVariant(QString::fromUcs4(U"\U00020000\U0001F600 扩展")),
                            QVariant(QString(QChar(0xD800)) + QStringLiteral("半")),
                            QVariant(QString(20000, QChar(u'长'))),
                            QVariant(qlonglong(7)),
                            QVariant(QStringLiteral("重名"))};
    constexpr int kRows = 12000;
    auto value = [&](int i, int column) {
        // Odd values on every 97th row, and on each row at the start, around where the texts
        // begin to be kept row by row, at the edges of blocks and at the end.
        const bool oddRow = i % 97 == 0 || i < 8 || (i >= 4090 && i < 4110) ||
                            (i % 256 >= 254 || i % 256 < 2) || i >= kRows - 8;
        if (oddRow) return odd[size_t(i + column) % std::size(odd)];
        return QVariant(QStringLiteral("工人%1-%2").arg(i).arg(column));
    };
    MemoryDataSet set({{QStringLiteral("name"), FieldKind::Text}, {QStringLiteral("alias"), FieldKind::Text}},
                      {});
    for (int i = 0; i < kRows; ++i) set.appendRow({value(i, 0), value(i, 1)});
    set.finishRows();
    ASSERT_EQ(set.rowCount(), kRows);
    for (int walk = 0; walk < 2; ++walk) {
        int i = 0, wrong = 0;
        for (set.first(); !set.eof(); set.next(), ++i)
            for (int c : {1, 0}) {
                const QVariant got = set.fieldValue(c), expected = value(i, c);
                const bool right = got.isNull() == expected.isNull() &&
                                   got.metaType() == expected.metaType() && got == expected &&
                                   got.toString() == expected.toString();
                if (!right && ++wrong <= 5)
                    ADD_FAILURE() << "walk " << walk << " row " << i << " column " << c;
            }
        EXPECT_EQ(i, kRows);
        EXPECT_EQ(wrong, 0);
    }
    // Each distinct value once, each text of its own once for its row.
    int visited = 0, nulls = 0;
    set.forEachValue(0, [&](const QVariant& v) {
        ++visited;
        nulls += v.isNull();
        return true;
    });
    EXPECT_GT(visited, kRows / 2);
    EXPECT_LE(visited, kRows);
    EXPECT_EQ(nulls, 1);
    // A conversion that keeps the texts keeps them where they are.
    set.convertValues(0, [](const QVariant& v) { return v; });
    set.first();
    for (int i = 0; i < 9500; ++i) set.next();
    EXPECT_EQ(set.fieldValue(0), value(9500, 0));
}

}  // namespace
}  // namespace ostrivan::data
