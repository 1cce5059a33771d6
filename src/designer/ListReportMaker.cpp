// SPDX-License-Identifier: Apache-2.0
#include "designer/ListReportMaker.h"

#include <QJsonArray>

#include <algorithm>

#include "designer/ColumnWidths.h"

namespace ostrivan::designer {

namespace {

// Turns a choice of columns into a complete report template as JSON. Column widths come first:
// they decide the page's direction, the width cap and the x positions that labels, fields and
// totals share, which keeps the three aligned. The bands are then appended from page header to
// page footer, and the totals bands also fill one shared list of totals, which goes into the
// report only after they are built. Bands, controls and totals refer to each other by name.
// Lengths are in tenths of a millimetre, 2100 by 2970 being A4.
constexpr int kPaperWidth = 2100, kPaperLength = 2970, kMargin = 100;
constexpr int kGap = 20;  // between two columns

QJsonObject label(const QString& name, const QString& caption, int x, int y, int w, int h) {
    return {{"name", name}, {"kind", "TQRLabel"}, {"caption", caption}, {"x", x}, {"y", y}, {"w", w},
            {"h", h}};
}

QJsonObject text(const QString& name, const QString& content, int x, int y, int w, int h) {
    return {{"name", name}, {"kind", "TQRText"}, {"text", content}, {"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

// How a total of `column` prints: decimals with two places and thousands apart.
QString shownTotal(const DataColumn& column, const QString& total) {
    // A total All_qty of an integer column gives {=#All_qty}; All_cost of a decimal column gives
    // {=format(#All_cost, '#,##0.00')}.
    if (column.kind == data::FieldKind::Integer) return QStringLiteral("{=#%1}").arg(total);
    return QStringLiteral("{=format(#%1, '#,##0.00')}").arg(total);
}

// A column added up: a number that is not the group's nor an identifier ("id", "maintain_id":
// a sum of order numbers means nothing).
bool summed(const DataColumn& column, const QString& groupBy) {
    // Lowered for the identifier test only, so "ID" and "Maintain_Id" are left out too, while
    // "paid" lacks the underscore and is added up. The group's column is matched by its exact
    // name.
    const QString name = column.name.toLower();
    return column.numeric() && column.name != groupBy && name != u"id" && !name.endsWith(u"_id");
}

}  // namespace

QJsonObject ListReportMaker::make(const ListReportChoice& choice) {
    const bool command = choice.table.isEmpty();
    // This name serves both as the report's dataSet and as the table's name below; the two must
    // stay equal.
    const QString tableName = command ? QStringLiteral("命令") : choice.table;
    const QString title =
        choice.title.isEmpty() ? (command ? QStringLiteral("列表") : choice.table) : choice.title;
    const QJsonObject font{{"family", "宋体"}, {"size", 10}};
    ColumnWidths widths(ColumnWidths::reportFont(QJsonObject{{"font", font}}));
    const int line = widths.lineHeight();

    // Where each column stands: as measured; columns together wider than the page turn it on its
    // side, and wider than that the widest are narrowed to one width, so that the narrow ones
    // (codes, numbers) keep theirs.
    std::vector<int> w, measured;
    int across = 0;
    for (const DataColumn& c : choice.columns) {
        measured.push_back(widths.fieldWidth(c));
        across += measured.back() + kGap;
    }
    // The last column has no gap after it. Widths 300, 2000 and 1500 come to 3840 here, past the
    // 1900 a portrait page leaves between its margins, so that page is turned.
    across -= choice.columns.empty() ? 0 : kGap;
    const bool landscape = across > kPaperWidth - 2 * kMargin;
    const int paperWidth = landscape ? kPaperLength : kPaperWidth;
    const int printable = paperWidth - 2 * kMargin;
    w = measured;
    if (across > printable) {
        // There is at least one column here, since none gives across 0, so the size minus one
        // cannot wrap round. Three columns on a landscape page have 2770 - 40 = 2730 to share.
        const int room = printable - kGap * int(choice.columns.size() - 1);
        auto capped = [&](int cap) {
            int sum = 0;
            for (int width : measured) sum += std::min(width, cap);
            return sum;
        };
        int low = 1, high = *std::max_element(measured.begin(), measured.end());
        while (low < high) {  // the widest cap that fits
            // Rounding up lets low advance when the two are neighbours; rounded down, low = mid
            // would loop for ever. For 300, 2000 and 1500 the cap ends at 1215, as 300 + 1215 +
            // 1215 = 2730. If even a cap of 1 is too wide, low stays 1.
            const int mid = (low + high + 1) / 2;
            if (capped(mid) <= room)
                low = mid;
            else
                high = mid - 1;
        }
        for (int& width : w) width = std::min(width, low);
    }
    QJsonObject report{
        {"name", title},
        {"title", title},
        {"dataSet", tableName},
        {"printIfEmpty", true},
        {"paper", QJsonObject{{"width", paperWidth}, {"length", landscape ? kPaperWidth : kPaperLength}}},
        {"margins",
         QJsonObject{{"top", kMargin}, {"bottom", kMargin}, {"left", kMargin}, {"right", kMargin}}},
        {"font", font}};
    std::vector<int> x;
    for (size_t i = 0, at = 0; i < w.size(); ++i) {
        // Widths 300, 1215 and 1215 start at 0, 320 and 1555, the last one ending at 2770, the
        // right margin.
        x.push_back(int(at));
        at += size_t(w[i] + kGap);
    }

    QJsonArray bands;
    QJsonArray totals;
    // Page header: the title, the labels, a rule.
    QJsonArray head;
    const int titleHeight = 2 * line;
    QJsonObject heading = label(QStringLiteral("Title"), title, 0, 0, printable, titleHeight);
    heading["alignment"] = QStringLiteral("center");
    heading["font"] = QJsonObject{{"size", 16}, {"bold", true}};
    head.append(heading);
    // The offsets build on each other: with a line of 50 the labels stand at 130, the rule at 190,
    // and the band is 210 high.
    const int labelsAt = titleHeight + 30;
    for (size_t i = 0; i < choice.columns.size(); ++i) {
        const DataColumn& c = choice.columns[i];
        QJsonObject l = label(QStringLiteral("L_%1").arg(c.name), c.name, x[i], labelsAt, w[i], line);
        l["font"] = QJsonObject{{"bold", true}};
        if (c.numeric()) l["alignment"] = QStringLiteral("right");
        // A label narrowed below its name takes two lines.
        if (widths.textWidth(c.name) + 30 > w[i]) l["canGrow"] = true;
        head.append(l);
    }
    head.append(QJsonObject{{"name", "HeadRule"},
                            {"kind", "TQRShape"},
                            {"shape", "qrsHorLine"},
                            {"penWidth", 1},
                            {"x", 0},
                            {"y", labelsAt + line + 10},
                            {"w", printable},
                            {"h", 10}});
    bands.append(QJsonObject{
        {"name", "PageHead"}, {"kind", "pageHeader"}, {"height", labelsAt + line + 30}, {"controls", head}});

    const bool grouped = !choice.groupBy.isEmpty();
    if (grouped) {
        // Both marks take the same name: grouping by dept gives "dept:{dept}", the name as plain
        // text and the braces for its value.
        QJsonObject name = text(QStringLiteral("GroupName"), QStringLiteral("%1:{%1}").arg(choice.groupBy), 0,
                                15, printable, line);
        name["font"] = QJsonObject{{"bold", true}};
        const QJsonArray groupControls{name};
        bands.append(QJsonObject{{"name", "GroupHead"},
                                 {"kind", "groupHeader"},
                                 {"groupBy", choice.groupBy},
                                 {"height", line + 30},
                                 {"repeatOnNewPage", true},
                                 {"controls", groupControls}});
    }

    QJsonArray detail;
    for (size_t i = 0; i < choice.columns.size(); ++i) {
        const DataColumn& c = choice.columns[i];
        QJsonObject f{{"name", QStringLiteral("F_%1").arg(c.name)},
                      {"kind", "TQRDBText"},
                      {"field", c.name},
                      {"x", x[i]},
                      {"y", 5},
                      {"w", w[i]},
                      {"h", line}};
        if (c.numeric()) f["alignment"] = QStringLiteral("right");
        if (c.kind == data::FieldKind::Decimal || c.kind == data::FieldKind::Floating)
            f["mask"] = ColumnWidths::numberMask();
        if (c.kind == data::FieldKind::DateTime) f["mask"] = ColumnWidths::dateMask();
        // A text wider than its box takes more lines.
        if (w[i] < measured[i] || widths.textWidth(c.widest) + 30 > w[i]) f["canGrow"] = true;
        detail.append(f);
    }
    bands.append(
        QJsonObject{{"name", "Detail"}, {"kind", "detail"}, {"height", line + 10}, {"controls", detail}});

    // The numeric columns' totals under their columns, the rows counted left of the first of them
    // (on a line of their own above when it is the first column): over the group, and the report.
    size_t firstNumeric = choice.columns.size();
    // The condition stops the search at the first hit. With nothing to add up, firstNumeric stays
    // at the column count, so the totals loop below makes no pass and the row count gets the full
    // width.
    for (size_t i = 0; i < choice.columns.size() && firstNumeric == choice.columns.size(); ++i)
        if (summed(choice.columns[i], choice.groupBy)) firstNumeric = i;
    const int sumsAt = firstNumeric == 0 ? 10 + line : 10;
    const int wordsWidth =
        firstNumeric == 0 || firstNumeric == choice.columns.size() ? printable : x[firstNumeric] - kGap;
    // Builds one totals band and, on the way, appends its totals to the shared list. An empty
    // `over` leaves that key out, as for the summary, whose totals cover the whole report. The
    // stem keeps the bands' names apart: GroupRows and AllRows, Group_cost and All_cost.
    auto totalsBand = [&](const QString& name, const QString& kind, const QString& over, const QString& stem,
                          const QString& words) {
        QJsonArray controls;
        const QString count = stem + QStringLiteral("Rows");
        QJsonObject counted{{"name", count}, {"function", "count"}};
        if (!over.isEmpty()) counted["over"] = over;
        totals.append(counted);
        controls.append(text(stem + QStringLiteral("Words"), QStringLiteral("%1 {=#%2} 行").arg(words, count),
                             0, 10, wordsWidth, line));
        for (size_t i = firstNumeric; i < choice.columns.size(); ++i) {
            const DataColumn& c = choice.columns[i];
            if (!summed(c, choice.groupBy)) continue;
            // The underscore keeps the total of a column called Rows, Group_Rows, clear of the row
            // count GroupRows.
            const QString total = stem + QStringLiteral("_") + c.name;
            QJsonObject sum{{"name", total}, {"function", "sum"}, {"value", c.name}};
            if (!over.isEmpty()) sum["over"] = over;
            totals.append(sum);
            QJsonObject shown =
                text(QStringLiteral("T_") + total, shownTotal(c, total), x[i], sumsAt, w[i], line);
            shown["alignment"] = QStringLiteral("right");
            controls.append(shown);
        }
        // The height follows the sums: with a line of 50 the band is 80 high, or 130 when the
        // words have a line of their own above them.
        QJsonObject band{{"name", name},
                         {"kind", kind},
                         {"height", sumsAt + line + 20},
                         {"frame", QJsonArray{"top"}},
                         {"controls", controls}};
        // Must be the name of the group header band made above, as `over` must for the group's
        // totals.
        if (kind == u"groupFooter") band["group"] = QStringLiteral("GroupHead");
        return band;
    };
    if (grouped)
        bands.append(totalsBand(QStringLiteral("GroupFoot"), QStringLiteral("groupFooter"),
                                QStringLiteral("GroupHead"), QStringLiteral("Group"),
                                QStringLiteral("小计")));
    bands.append(totalsBand(QStringLiteral("Summary"), QStringLiteral("summary"), QString(),
                            QStringLiteral("All"), QStringLiteral("合计")));

    QJsonObject pageNumber =
        text(QStringLiteral("PageNo"), QStringLiteral("第 {@PageNumber} 页 共 {@PageCount} 页"), 0, 10,
             printable, line);
    pageNumber["alignment"] = QStringLiteral("center");
    bands.append(QJsonObject{{"name", "PageFoot"},
                             {"kind", "pageFooter"},
                             {"height", line + 20},
                             {"controls", QJsonArray{pageNumber}}});
    // Set only after both totals bands are built: the report takes the array by value, so totals
    // appended later would not reach it.
    report["totals"] = totals;

    QJsonObject table{{"name", tableName}};
    // A statement is passed on as typed, so in a grouped report its own ORDER BY decides whether
    // equal values stand together; a table gets that order added here.
    if (command) {
        table["sql"] = choice.sql;
        QJsonArray marks;
        // One entry for each "?", all of the same name: 2 marks give MaintainId twice. The name
        // must match the parameter declared below.
        for (int i = 0; i < choice.marks; ++i) marks.append(QStringLiteral("MaintainId"));
        table["parameters"] = marks;
    } else if (grouped) {
        // A group is the rows of one value one after another.
        table["orderBy"] = QJsonArray{choice.groupBy};
    }
    return {{"format", "ostrivan-report-template"},
            {"version", 2},
            {"parameters", QJsonArray{QJsonObject{{"name", "MaintainId"}, {"kind", "number"}}}},
            {"tables", QJsonArray{table}},
            {"layout", QJsonObject{{"report", report}, {"bands", bands}}}};
}

}  // namespace ostrivan::designer
