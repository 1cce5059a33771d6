// SPDX-License-Identifier: Apache-2.0
// Rows kept compactly: whatever width a column's value numbers take (a few distinct values, then
// hundreds, then tens of thousands, then pooled texts), every row reads back the value it was given,
// also after a conversion turns a column's pooled texts into values of their own.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ostrivan::data
