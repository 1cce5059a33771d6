/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QDialog>
#include <QJsonObject>

#include <memory>
#include <vector>

#include "designer/DataColumn.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QTreeWidget;

namespace ostrivan::designer {

class BackgroundRead;

// 文件 › 从数据库新建…: a list report made from the database. The data link file (as --udl takes
// it), then a table or view of the database or a SELECT written by hand (read by the template
// reader, then by the server's rules, as the template route reads it), the columns with their
// kinds as the database gives them, picked and ordered by their check boxes, and optionally a
// column to group by (with the numeric columns' subtotals). OK makes the template
// (ListReportMaker) once the reader accepts it. The database is asked on a thread of its own, so
// the box goes on meanwhile. Its widgets have object names, for tests.
class NewReportDialog : public QDialog {
    Q_OBJECT

public:
    explicit NewReportDialog(const QString& dataLinkFile, QWidget* parent = nullptr);
    ~NewReportDialog() override;

    // The template made (after OK).
    QJsonObject report() const { return report_; }
    QString dataLinkFile() const;

    // Connects to the data link file typed and lists its tables, on a thread of its own (a line
    // says so, with 取消); the reason shown when it cannot.
    void connectDatabase();
    // Reads the columns of the table picked or the SELECT typed, on a thread of its own (an
    // earlier read under way is cancelled); the reason shown when they cannot be read.
    void readColumns();
    // The reads of the box (running() while one is under way).
    BackgroundRead* reads() const { return reads_; }

    void accept() override;
    void reject() override;

private:
    void say(const QString& message, bool wrong);
    void fillGroups();
    void showColumns(const QString& table, const QString& sql, int marks,
                     const std::vector<DataColumn>& read);

    QLineEdit* dataLink_ = nullptr;
    QRadioButton* fromTable_ = nullptr;
    QRadioButton* fromQuery_ = nullptr;
    QListWidget* tables_ = nullptr;
    QPlainTextEdit* query_ = nullptr;
    QTreeWidget* columns_ = nullptr;
    QComboBox* groupBy_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLabel* message_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    BackgroundRead* reads_ = nullptr;
    std::vector<DataColumn> read_;  // the columns read, as the list shows them
    QString readFrom_;              // the table read, empty for the SELECT
    QString readSql_;
    int marks_ = 0;
    QJsonObject report_;
};

}  // namespace ostrivan::designer
