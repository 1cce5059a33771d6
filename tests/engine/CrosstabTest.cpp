// SPDX-License-Identifier: Apache-2.0
// The crosstab band: figures and totals over a data set, the grid down the pages with its heading
// line repeated and sideways with the row headings repeated, every figure a text of the page.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "app/Error.h"
#include "data/MemoryDataSet.h"
#include "engine/Generation.h"
#include "engine/LayoutFile.h"
#include "engine/Report.h"

using namespace ostrivan;
using data::FieldKind;

namespace {

// Orders: a team, a month and hours (NULL where empty); the crosstab sums and counts hours by team
// and month, on a page 1000 wide (margins 100: 800 printable) and `length` long.
struct Matrix {
    std::unique_ptr<engine::Report> report;
    data::MemoryDataSet rows{{{QStringLiteral("team"), FieldKind::Text},
                              {QStringLiteral("month"), FieldKind::Integer},
                              {QStringLiteral("hours"), FieldKind::Decimal}},
                             {}};
    Matrix(const QString& crosstab, int length, const QStringList& data) {
        const QString json = QStringLiteral(R"({"format": "ostrivan-report-layout", "version": 2,
            "report": {"name": "R", "dataSet": "M", "paper": {"width": 1000, "length": %1},
                       "margins": {"top": 10, "bottom": 10, "left": 100, "right": 100}},
            "bands": [{"name": "Head", "kind": "pageHeader", "height": 20},
                      {"name": "X", "kind": "crosstab", "height": 40, "dataSet": "Orders", %2}]})")
                                 .arg(length)
                                 .arg(crosstab);
        report = engine::readLayout(json.toUtf8(), QStringLiteral("x.layout"));
        report->setDataSet(QStringLiteral("Orders"), &rows);
        report->setDataSet(QStringLiteral("M"), &rows);
        for (const QString& r : data) {
            const QStringList f = r.split(u'/');
            rows.appendRow({f[0], f[1].toInt(), f[2].isEmpty() ? QVariant() : QVariant(f[2])});
        }
    }
    engine::Document generate() {
        test::MetricsDevice device;
        return engine::generate(*report, device.device());
    }
};

const char* kSumAndCount = R"("rows": {"field": "team", "title": "班组", "width": 150, "titleWidth": 100},
    "columns": {"field": "month", "mask": "00", "width": 110},
    "cells": [{"function": "sum", "field": "hours", "mask": "0.0", "title": "工时"},
              {"function": "count", "title": "单数"}])";

// The texts of a page's crosstab, line by line ("|" between boxes of one line, top to bottom).
QStringList grid(const engine::Page& page) {
    std::map<std::pair<int, int>, QString> cells;  // (y, x) -> text
    for (const engine::Item* item : test::itemsOf(page, QStringLiteral("X"), engine::ItemKind::Text))
        cells[{int(item->y), int(item->x)}] = item->text->lines[0].text;
    QStringList lines;
    int y = -1;
    for (const auto& [at, text] : cells) {
        if (at.first != y) lines << QString();
        y = at.first;
        if (!lines.back().isEmpty()) lines.back() += u'|';
        lines.back() += text;
    }
    return lines;
}

TEST(Crosstab, FiguresAndTotalsOfEachRowColumnAndAll) {
    // Months 10 and 2 sort by number; B comes after A although it comes first; NULL hours count
    // as a row (count) but not as a value (sum).
    Matrix matrix(QString::fromUtf8(kSumAndCount), 2000,
                  {"B/10/1.5", "A/2/2", "A/2/0.25", "A/10/", "B/2/4"});
    const engine::Document doc = matrix.generate();
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(grid(doc.pages[0]).join(u'\n').toStdString(),
              "班组|02|10|合计\n"
              "A|工时|2.3|2.3\n"  // 2 + 0.25 = 2.25 -> 2.3 (half away from zero); A/10 only NULL: empty
              "单数|2|1|3\n"
              "B|工时|4.0|1.5|5.5\n"
              "单数|1|1|2\n"
              "合计|工时|6.3|1.5|7.8\n"
              "单数|3|2|5");
}

TEST(Crosstab, BreaksDownWithItsHeadingAndSidewaysWithItsRowHeadings) {
    // 800 wide: the headings 250, then 5 columns of 110 a page; 12 months and the total column
    // take three sets of columns. 400 long: 20 of header, 360 of body: the heading line (40) and
    // four rows of two lines (80 each) a page.
    QStringList data;
    for (const char* team : {"A", "B", "C", "D", "E", "F"})
        for (int month = 1; month <= 12; ++month) data << QStringLiteral("%1/%2/%3").arg(team).arg(month).arg(month);
    Matrix matrix(QString::fromUtf8(kSumAndCount), 400, data);
    const engine::Document doc = matrix.generate();
    // Rows A-F and the totals line: 7 rows, two pages each for the three sets of columns.
    ASSERT_EQ(doc.pageCount(), 6);
    const QStringList first = grid(doc.pages[0]), second = grid(doc.pages[1]), fourth = grid(doc.pages[3]);
    EXPECT_EQ(first.value(0).toStdString(), "班组|01|02|03|04|05");
    EXPECT_EQ(first.value(1).toStdString(), "A|工时|1.0|2.0|3.0|4.0|5.0");
    EXPECT_EQ(first.size(), 1 + 4 * 2);
    EXPECT_EQ(second.value(0).toStdString(), "班组|01|02|03|04|05");
    EXPECT_EQ(second.value(1).toStdString(), "E|工时|1.0|2.0|3.0|4.0|5.0");
    EXPECT_EQ(second.value(5).toStdString(), "合计|工时|6.0|12.0|18.0|24.0|30.0");
    EXPECT_EQ(fourth.value(0).toStdString(), "班组|06|07|08|09|10");
    EXPECT_EQ(grid(doc.pages[5]).value(0).toStdString(), "班组|11|12|合计");
    EXPECT_EQ(grid(doc.pages[5]).value(5).toStdString(), "合计|工时|66.0|72.0|468.0");
    // Each page: its header band, then the crosstab's lines from the top of the body.
    EXPECT_EQ(doc.pages[2].bands.at(1).y, 30);
}

TEST(Crosstab, MalformedOnesAreRefusedWithTheirPaths) {
    const struct {
        const char* crosstab;
        const char* message;
    } cases[] = {
        {R"("rows": {"field": "team", "width": 100}, "columns": {"field": "month", "width": 100}, "cells": [])",
         "$.bands[1].cells 应有 1 到 8 项"},
        {R"("rows": {"field": "team", "width": 100}, "columns": {"field": "month", "width": 100}, "cells": [{"function": "median", "field": "hours"}])",
         "$.bands[1].cells[0].function 的值“median”应为 sum、count、min、max、avg 之一"},
        {R"("rows": {"field": "team", "width": 100}, "columns": {"field": "month", "width": 100}, "cells": [{"function": "sum"}])",
         "$.bands[1].cells[0].field 缺少"},
        {R"("rows": {"width": 100}, "columns": {"field": "month", "width": 100}, "cells": [{"function": "count"}])",
         "$.bands[1].rows.field 缺少"},
        {R"("rows": {"field": "team", "width": 100, "titleWidth": 100}, "columns": {"field": "month", "width": 700}, "cells": [{"function": "count"}])",
         "$.bands[1].columns.width 使行标题(200)与一栏(700)宽于可打印宽度 800"},
        {R"("rows": {"field": "team", "width": 100}, "columns": {"field": "month", "width": 100, "titleWidth": 10}, "cells": [{"function": "count"}])",
         "$.bands[1].columns.titleWidth 只用于 rows"},
        {R"("rows": {"field": "team", "width": 100}, "columns": {"field": "month", "width": 100}, "cells": [{"function": "count"}], "controls": [])",
         "$.bands[1].controls 不用于 crosstab 带(它的格子由 rows、columns 和 cells 给出)"},
    };
    for (const auto& c : cases) {
        try {
            Matrix matrix(QString::fromUtf8(c.crosstab), 400, {});
            ADD_FAILURE() << "accepted: " << c.crosstab;
        } catch (const Error& e) {
            EXPECT_EQ(e.message().toStdString(), std::string("报表布局 x.layout 无效:") + c.message);
        }
    }
    // Version 1 has no crosstab; a summary has no crosstab keys.
    for (const auto& [json, message] :
         {std::pair{R"({"format": "ostrivan-report-layout", "version": 1, "report": {"name": "R", "paper": {"width": 1000, "length": 400}, "margins": {"top": 0, "bottom": 0, "left": 0, "right": 0}}, "bands": [{"name": "X", "kind": "crosstab", "height": 40}]})",
                    "$.bands[0].kind 的 crosstab 带需要 \"version\": 2"},
          {R"({"format": "ostrivan-report-layout", "version": 2, "report": {"name": "R", "paper": {"width": 1000, "length": 400}, "margins": {"top": 0, "bottom": 0, "left": 0, "right": 0}}, "bands": [{"name": "S", "kind": "summary", "height": 40, "totals": true}]})",
           "$.bands[0].totals 只用于 crosstab 类型的带"}}) {
        try {
            engine::readLayout(QByteArray(json), QStringLiteral("x.layout"));
            ADD_FAILURE() << "accepted: " << json;
        } catch (const Error& e) {
            EXPECT_EQ(e.message().toStdString(), std::string("报表布局 x.layout 无效:") + message);
        }
    }
    // A figure wider than its column is refused rather than cut to another number.
    Matrix narrow(QStringLiteral(R"("rows": {"field": "team", "width": 100}, "columns": {"field": "month", "width": 40},
                                    "cells": [{"function": "sum", "field": "hours", "mask": "#,##0.00"}])"),
                  400, {"A/1/123456"});
    try {
        narrow.generate();
        ADD_FAILURE() << "printed";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("交叉表带 X 的数“123,456.00”宽于它的栏(40,0.1 毫米)"))) << e.message().toStdString();
    }
    // A field the rows lack ends the generation naming the band.
    Matrix matrix(QStringLiteral(R"("rows": {"field": "crew", "width": 100}, "columns": {"field": "month", "width": 100},
                                    "cells": [{"function": "count"}])"),
                  400, {"A/1/1"});
    try {
        matrix.generate();
        ADD_FAILURE() << "printed";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("交叉表带 X 读取的字段 crew 不在数据集中"))) << e.message().toStdString();
    }
}

}  // namespace
