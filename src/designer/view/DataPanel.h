/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace ostrivan::designer {

class ColumnTree;
class TemplateColumns;
class TemplateDocument;

// 数据 (a panel of the designer): the template's tables; the one picked with its SQL in an editor
// (a command table's statement: each edit one undoable change, read by the template reader at
// once, its problem shown under it; an ordinary table reads the table of its name), the columns
// and their kinds as the database of the data link file gives them (TemplateColumns), each to be
// dragged onto a band; and 检查(连接数据库), the check against the database.
class DataPanel : public QWidget {
    Q_OBJECT

public:
    DataPanel(TemplateDocument& document, TemplateColumns& columns, QWidget* parent = nullptr);

    // Shows table `index` of the template (its SQL and columns).
    void showTable(int index);
    int shownTable() const;
    // Reads the shown table's columns from the database again (after the data link changed).
    void readColumns();
    ColumnTree* columnTree() const { return columnTree_; }
    QPlainTextEdit* sqlEditor() const { return sql_; }

signals:
    // 检查(连接数据库) was asked for.
    void checkRequested();

private:
    void refresh();
    void commitSql();

    TemplateDocument& document_;
    TemplateColumns& columns_;
    QListWidget* tables_ = nullptr;
    QLabel* about_ = nullptr;
    QPlainTextEdit* sql_ = nullptr;
    QLabel* sqlProblem_ = nullptr;
    QLabel* columnsMessage_ = nullptr;
    ColumnTree* columnTree_ = nullptr;
    QTimer* typing_ = nullptr;
    bool filling_ = false;
};

}  // namespace ostrivan::designer
