#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>

#include "data/DataSet.h"

namespace ostrivan::data {

// Rows given in code: the store behind queries once fetched, and a fixture for engine tests.
class MemoryDataSet : public DataSet {
public:
    struct Column {
        QString name;
        FieldKind kind = FieldKind::Text;
    };
    MemoryDataSet() = default;
    MemoryDataSet(QList<Column> columns, QList<QVariantList> rows);

    void setColumns(QList<Column> columns);
    void appendRow(QVariantList row);
    void clear();

    int rowCount() const override { return static_cast<int>(rows_.size()); }
    void first() override { current_ = 0; }
    void next() override {
        if (current_ < rows_.size()) ++current_;
    }
    bool eof() const override { return current_ >= rows_.size(); }
    int fieldIndex(const QString& name) const override;
    int fieldCount() const override { return static_cast<int>(columns_.size()); }
    QString fieldName(int index) const override;
    FieldKind fieldKind(int index) const override;
    QVariant fieldValue(int index) const override;

private:
    QList<Column> columns_;
    QList<QVariantList> rows_;
    qsizetype current_ = 0;
};

}  // namespace ostrivan::data
