/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace ostrivan::designer {

class BackgroundRead;
class ColumnTree;
class ReadStatus;
class TemplateColumns;
class TemplateDocument;

// 数据 (a panel of the designer): the template's tables; the one picked with its SQL in an editor
// (a command table's statement: each edit one undoable change, read by the template reader at
// once, its problem shown under it; an ordinary table reads the table of its name), the columns
// and their kinds as the database of the data link file gives them (TemplateColumns), each to be
// dragged onto a band; and 检查(连接数据库), the check against the database. The columns and the
// check are read on threads of their own (BackgroundRead), each with a line saying what is under
// way and 取消; what an outdated read gives is kept for its table's definition but not shown,
// and a check of a template changed meanwhile is cancelled.
class DataPanel : public QWidget {
    Q_OBJECT

public:
    DataPanel(TemplateDocument& document, TemplateColumns& columns, QWidget* parent = nullptr);

    // Shows table `index` of the template (its SQL and columns).
    void showTable(int index);
    int shownTable() const;
    // Shows the shown table's columns: those kept, else read from the database on a thread of
    // its own, shown when they come (after the data link changed, say).
    void readColumns();
    BackgroundRead* columnReads() const { return columnReads_; }
    // Where 报表 › 检查 runs (the window starts it); cancelled when the template changes.
    BackgroundRead* checks() const { return checks_; }
    ReadStatus* columnStatus() const { return columnStatus_; }
    ReadStatus* checkStatus() const { return checkStatus_; }
    ColumnTree* columnTree() const { return columnTree_; }
    QPlainTextEdit* sqlEditor() const { return sql_; }

signals:
    // 检查(连接数据库) was asked for.
    void checkRequested();

protected:
    // Opened (its tab picked): the tables' columns are read if they are not known yet.
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void commitSql();
    void showColumns(int row);
    void readUnknown();

    TemplateDocument& document_;
    TemplateColumns& columns_;
    QListWidget* tables_ = nullptr;
    QLabel* about_ = nullptr;
    QPlainTextEdit* sql_ = nullptr;
    QLabel* sqlProblem_ = nullptr;
    QLabel* columnsMessage_ = nullptr;
    ColumnTree* columnTree_ = nullptr;
    QTimer* typing_ = nullptr;
    BackgroundRead* columnReads_ = nullptr;
    BackgroundRead* checks_ = nullptr;
    ReadStatus* columnStatus_ = nullptr;
    ReadStatus* checkStatus_ = nullptr;
    bool filling_ = false;
};

}  // namespace ostrivan::designer
