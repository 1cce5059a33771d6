// SPDX-License-Identifier: Apache-2.0
#include "designer/ColumnPlacement.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

#include "designer/ColumnWidths.h"
#include "designer/TemplateDocument.h"

namespace ostrivan::designer {

// The nearest source wins. With a report on A, a sub-detail band on B and a control on C, the
// control reads C; without a data set of its own it reads B. A "dataSet" on a band of another kind
// is ignored. place() uses this to tell whether a new field must name its table.
QString ColumnPlacement::tableOf(const TemplateDocument& document, const DesignItem& item) {
    const QString master = document.report().value("dataSet").toString();
    if (item.isReport()) return master;
    const QJsonObject band = document.object({item.band, -1});
    QString table = master;
    const QString kind = band.value("kind").toString();
    if ((kind == u"subDetail" || kind == u"crosstab") && band.contains("dataSet"))
        table = band.value("dataSet").toString();
    if (item.isControl()) {
        const QString own = document.object(item).value("dataSet").toString();
        if (!own.isEmpty()) table = own;
    }
    return table;
}

std::vector<DesignItem> ColumnPlacement::place(TemplateDocument& document, int band, int x, int y,
                                               const QString& table, const DataColumn& column) {
    // Returns before anything is read or changed, so no undo step is made.
    if (band < 0 || band >= document.bandCount()) return {};
    // The work is done on a copy. The document sees it in the single change() at the end, which
    // makes field and label one step to undo; until then tableOf() and freeControlName() answer
    // from the layout as it was.
    QJsonObject root = document.json();
    QJsonObject layout = root.value("layout").toObject();
    QJsonArray bands = layout.value("bands").toArray();
    ColumnWidths widths(ColumnWidths::reportFont(layout.value("report").toObject()));
    const int w = widths.fieldWidth(column), h = widths.lineHeight();
    const int bandHeight = bands.at(band).toObject().value("height").toInt();
    // Inside the band (the reader refuses a control below its band's foot only where it would
    // never print; a field cut off is no help either).
    x = std::max(0, x);
    // In a band 100 high with a line of 45, a y of 80 becomes 55; a band lower than the line gives
    // 0. To the right x is not limited.
    y = std::clamp(y, 0, std::max(0, bandHeight - h));

    QJsonObject field{{"name", document.freeControlName(QStringLiteral("TQRDBText"))},
                      {"kind", "TQRDBText"},
                      {"field", column.name},
                      {"x", x},
                      {"y", y},
                      {"w", w},
                      {"h", h}};
    if (column.numeric()) field["alignment"] = QStringLiteral("right");
    // Whole numbers are right-aligned like the others but get no mask.
    if (column.kind == data::FieldKind::Decimal || column.kind == data::FieldKind::Floating)
        field["mask"] = ColumnWidths::numberMask();
    if (column.kind == data::FieldKind::DateTime) field["mask"] = ColumnWidths::dateMask();
    // Written only where the band reads another table: a field without the key goes on following
    // its band's.
    if (tableOf(document, {band, -1}) != table) field["dataSet"] = table;

    // Qt's JSON values are copies, so the changed controls must be put back into the band and the
    // band into `bands`. The control goes last, which leaves the indices of those already there
    // unchanged.
    auto append = [&](int at, const QJsonObject& control) {
        QJsonObject b = bands.at(at).toObject();
        QJsonArray controls = b.value("controls").toArray();
        controls.append(control);
        b["controls"] = controls;
        bands[at] = b;
        return DesignItem{at, int(controls.size() - 1)};
    };
    std::vector<DesignItem> placed{append(band, field)};

    int header = -1;
    for (int b = 0; b < bands.size() && header < 0; ++b)
        if (bands.at(b).toObject().value("kind").toString() == u"pageHeader") header = b;
    // A column dropped on the page header itself gets its field and no label.
    if (header >= 0 && header != band) {
        const QJsonObject head = bands.at(header).toObject();
        // On the line of the labels there: the lowest of them.
        int labelsAt = -1;
        // Labels at y 20 and y 60 give 60. Without a label, a header 200 high and a line of 45
        // give 200 - 45 - 10 = 145, and never less than 0.
        for (const QJsonValue& c : head.value("controls").toArray())
            if (c.toObject().value("kind").toString() == u"TQRLabel")
                labelsAt = std::max(labelsAt, c.toObject().value("y").toInt());
        if (labelsAt < 0) labelsAt = std::max(0, head.value("height").toInt() - h - 10);
        QJsonObject label{{"name", document.freeControlName(QStringLiteral("TQRLabel"))},
                          {"kind", "TQRLabel"},
                          {"caption", column.name},
                          {"x", x},
                          {"y", labelsAt},
                          {"w", w},
                          {"h", h}};
        if (column.numeric()) label["alignment"] = QStringLiteral("right");
        placed.push_back(append(header, label));
    }
    // Put back from the inside out, as `layout` and `bands` are copies too.
    layout["bands"] = bands;
    root["layout"] = layout;
    document.change(root, QStringLiteral("放置字段 %1").arg(column.name));
    return placed;
}

}  // namespace ostrivan::designer
