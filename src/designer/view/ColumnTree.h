/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QTreeWidget>

#include <optional>
#include <vector>

#include "designer/DataColumn.h"

class QMimeData;

namespace ostrivan::designer {

// The columns of one of the template's tables (name and kind), each dragged out as the column
// it is (kColumnMime: its table, name, kind and widest value), to be dropped onto a band.
class ColumnTree : public QTreeWidget {
    Q_OBJECT

public:
    static const QString kColumnMime;

    explicit ColumnTree(QWidget* parent = nullptr);
    void showColumns(const QString& table, const std::vector<DataColumn>& columns);
    QString table() const { return table_; }
    // What a drag of the column `name` carries.
    QMimeData* columnData(const QString& name) const;
    // The table and column a drag carries, when it carries one.
    static std::optional<std::pair<QString, DataColumn>> columnOf(const QMimeData* mime);

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    QStringList mimeTypes() const override { return {kColumnMime}; }

private:
    QString table_;
    std::vector<DataColumn> columns_;
};

}  // namespace ostrivan::designer
