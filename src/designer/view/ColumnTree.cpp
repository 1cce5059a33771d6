// SPDX-License-Identifier: Apache-2.0
#include "designer/view/ColumnTree.h"

#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace ostrivan::designer {

// Lists a table's columns and turns a dragged row into MIME data that columnOf reads back at the
// drop. showColumns keeps the table name and the columns beside the rows; mimeData finds the
// dragged row's column by its name, and columnData writes it as compact JSON under this format.
// columnOf is static, so the receiver needs the MIME data and no tree.
const QString ColumnTree::kColumnMime = QStringLiteral("application/x-ostrivan-column");

ColumnTree::ColumnTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderLabels({QStringLiteral("列"), QStringLiteral("类型")});
    setRootIsDecorated(false);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setToolTip(QStringLiteral("把列拖到带上,放一个字段(页眉里放它的标签)"));
}

void ColumnTree::showColumns(const QString& table, const std::vector<DataColumn>& columns) {
    table_ = table;
    columns_ = columns;
    clear();
    for (const DataColumn& c : columns) {
        auto* item = new QTreeWidgetItem(this, {c.name, c.kindName()});
        // A column that cannot be used stays listed, with the reason as its tooltip, but cannot be
        // dragged.
        if (!c.unusable.isEmpty()) {
            item->setFlags(item->flags() & ~Qt::ItemIsDragEnabled);
            item->setToolTip(0, c.unusable);
        }
    }
}

QMimeData* ColumnTree::columnData(const QString& name) const {
    for (const DataColumn& c : columns_) {
        // Names are compared exactly and the first match wins; an unknown name gives null.
        if (c.name != name) continue;
        const QJsonObject carried{
            {"table", table_}, {"name", c.name}, {"kind", int(c.kind)}, {"widest", c.widest}};
        auto* mime = new QMimeData;
        mime->setData(kColumnMime, QJsonDocument(carried).toJson(QJsonDocument::Compact));
        mime->setText(c.name);
        return mime;
    }
    return nullptr;
}

QMimeData* ColumnTree::mimeData(const QList<QTreeWidgetItem*>& items) const {
    return items.isEmpty() ? nullptr : columnData(items.front()->text(0));
}

std::optional<std::pair<QString, DataColumn>> ColumnTree::columnOf(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(kColumnMime)) return std::nullopt;
    const QJsonObject carried = QJsonDocument::fromJson(mime->data(kColumnMime)).object();
    DataColumn c;
    c.name = carried.value("name").toString();
    const int kind = carried.value("kind").toInt();
    // Checked before the cast, so a number above Other never becomes a FieldKind. A missing kind
    // reads as 0 and passes; a missing name does not.
    if (c.name.isEmpty() || kind < 0 || kind > int(data::FieldKind::Other)) return std::nullopt;
    c.kind = data::FieldKind(kind);
    c.widest = carried.value("widest").toString();
    return std::make_pair(carried.value("table").toString(), c);
}

}  // namespace ostrivan::designer
