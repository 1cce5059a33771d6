// SPDX-License-Identifier: Apache-2.0
#include "designer/view/DataPanel.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app/Error.h"
#include "data/QueryCancel.h"
#include "designer/BackgroundRead.h"
#include "designer/DatabaseSchema.h"
#include "designer/TemplateColumns.h"
#include "designer/TemplateDocument.h"
#include "designer/view/ColumnTree.h"
#include "designer/view/ReadStatus.h"
#include "templatefile/TemplateFile.h"

namespace ostrivan::designer {

namespace {

// Typing in the SQL merges into one undo step.
constexpr int kSqlMerge = 40;

}  // namespace

// Shows the template's tables, the SQL of the current one and its columns, and keeps them in step
// with the document. Typing goes through a timer to commitSql, which changes the document; the
// document's changed signal brings refresh, which refills the widgets under filling_ so that their
// signals are not taken for the user's. Columns go from readUnknown's background read into
// columns_, and showColumns puts what is kept there into the tree.
DataPanel::DataPanel(TemplateDocument& document, TemplateColumns& columns, QWidget* parent)
    : QWidget(parent), document_(document), columns_(columns) {
    setObjectName(QStringLiteral("dataPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(new QLabel(QStringLiteral("模板的表:")));
    tables_ = new QListWidget;
    tables_->setObjectName(QStringLiteral("dataTables"));
    tables_->setMaximumHeight(90);
    layout->addWidget(tables_);
    about_ = new QLabel;
    about_->setWordWrap(true);
    layout->addWidget(about_);
    sql_ = new QPlainTextEdit;
    sql_->setObjectName(QStringLiteral("sqlEditor"));
    sql_->setPlaceholderText(QStringLiteral("SELECT …"));
    layout->addWidget(sql_, 1);
    sqlProblem_ = new QLabel;
    sqlProblem_->setObjectName(QStringLiteral("sqlProblem"));
    sqlProblem_->setWordWrap(true);
    sqlProblem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(sqlProblem_);
    auto* buttons = new QHBoxLayout;
    auto* read = new QPushButton(QStringLiteral("读出列"));
    read->setObjectName(QStringLiteral("readColumns"));
    buttons->addWidget(read);
    auto* check = new QPushButton(QStringLiteral("检查(连接数据库)"));
    check->setObjectName(QStringLiteral("checkDatabase"));
    buttons->addWidget(check);
    layout->addLayout(buttons);
    columnReads_ = new BackgroundRead(this);
    checks_ = new BackgroundRead(this);
    checkStatus_ = new ReadStatus(*checks_, QStringLiteral("checkStatus"));
    layout->addWidget(checkStatus_);
    columnStatus_ = new ReadStatus(*columnReads_, QStringLiteral("columnStatus"));
    layout->addWidget(columnStatus_);
    columnsMessage_ = new QLabel;
    columnsMessage_->setObjectName(QStringLiteral("columnsMessage"));
    columnsMessage_->setWordWrap(true);
    layout->addWidget(columnsMessage_);
    columnTree_ = new ColumnTree;
    columnTree_->setObjectName(QStringLiteral("dataColumns"));
    layout->addWidget(columnTree_, 2);

    // Each edit restarts the timer, so the SQL is committed 400 ms after the last keystroke and
    // not on every letter.
    typing_ = new QTimer(this);
    typing_->setSingleShot(true);
    typing_->setInterval(400);
    connect(typing_, &QTimer::timeout, this, &DataPanel::commitSql);
    connect(sql_, &QPlainTextEdit::textChanged, this, [this] {
        if (!filling_) typing_->start();
    });
    connect(tables_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!filling_ && row >= 0) showTable(row);
    });
    // Text still waiting on the timer is committed before the signal, so whoever starts the check
    // finds it in the document.
    connect(check, &QPushButton::clicked, this, [this] {
        commitSql();
        emit checkRequested();
    });
    // forget has to come before readColumns, because readUnknown passes over a table that is still
    // known or refused. This is also the way to ask again after a refusal.
    connect(read, &QPushButton::clicked, this, [this] {
        commitSql();
        columns_.forget();
        readColumns();
    });
    connect(&document_, &TemplateDocument::changed, this, &DataPanel::refresh);
    // The field pickers never wait for the database: they ask this panel to read.
    // The window's columns may outlive this panel, or go before it: the hook checks.
    columns_.setAsk([panel = QPointer<DataPanel>(this)] {
        if (panel && !panel->columnReads_->running()) panel->readUnknown();
    });
    // What the check would find is of the template as it was: it goes no further.
    connect(&document_, &TemplateDocument::changed, checks_,
            [this] { checks_->cancel(QStringLiteral("模板改动了,连接数据库的检查已作废(请再检查一次)")); });
    refresh();
}

void DataPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A panel hidden and shown again during a read lets that read go on and starts no other.
    if (!columnReads_->running()) readColumns();
}

int DataPanel::shownTable() const {
    return tables_->currentRow();
}

void DataPanel::showTable(int index) {
    commitSql();
    {
        // Without the blocker currentRowChanged would run showTable a second time from inside
        // itself.
        const QSignalBlocker quiet(tables_);
        tables_->setCurrentRow(index);
    }
    refresh();
    readColumns();
}

void DataPanel::refresh() {
    const QJsonArray tables = document_.json().value("tables").toArray();
    // Refilling the list and setting the text raise the same signals as the user's clicks and
    // typing. While this is set the handlers ignore them; otherwise a refresh would change tables
    // or start the typing timer.
    filling_ = true;
    // Taken before clear, which loses the current row. A row that is gone falls back to the first:
    // with row 2 of three tables shown and one table removed, 2 is past the end and becomes 0.
    // With no tables it is -1.
    int row = tables_->currentRow();
    tables_->clear();
    for (const QJsonValue& t : tables) tables_->addItem(t.toObject().value("name").toString());
    if (row < 0 || row >= tables.size()) row = tables.isEmpty() ? -1 : 0;
    tables_->setCurrentRow(row);
    const QJsonObject table = row >= 0 ? tables.at(row).toObject() : QJsonObject();
    const bool command = row >= 0 && templatefile::isCommandTableName(table.value("name").toString());
    if (row < 0)
        about_->setText(QStringLiteral("模板还没有表(文件 › 从数据库新建…)"));
    else if (command)
        about_->setText(
            QStringLiteral("命令表:运行下面的查询,每个 ? 依次取参数 %1")
                .arg(table.value("parameters").toVariant().toStringList().join(QStringLiteral("、"))));
    else
        about_->setText(QStringLiteral("普通表:读数据库的表或视图“%1”").arg(table.value("name").toString()));
    // Only a command table's query can be edited; commitSql looks at this enabled state and does
    // nothing when it is off.
    sql_->setEnabled(command);
    // Typing stays where it is: the text is put back only when the document's differs (an undo).
    const QString sql = table.value("sql").toString();
    // Equal text is left alone because setPlainText would put the cursor at the start and clear
    // the editor's own undo history.
    if (!typing_->isActive() && sql_->toPlainText() != sql) sql_->setPlainText(sql);
    QString problem;
    // The path with its closing bracket keeps tables apart: for row 1, "$.tables[1]" and
    // "$.tables[1].sql" match, while "$.tables[10].sql" does not. When several problems match, the
    // last one is shown.
    const QString at = QStringLiteral("$.tables[%1]").arg(row);
    for (const DesignProblem& p : document_.problems())
        if (row >= 0 && (p.path == at || p.path.startsWith(at + u'.'))) problem = p.path + u' ' + p.what;
    sqlProblem_->setText(problem.isEmpty() && row >= 0 ? QStringLiteral("模板读得通") : problem);
    sqlProblem_->setStyleSheet(problem.isEmpty() ? QString() : QStringLiteral("color: #b00000"));
    filling_ = false;
    // The columns shown are those of the table shown.
    if (row < 0 || tables_->item(row)->text() != columnTree_->table()) {
        // A refusal leaves the tree's table name empty too, so the next change of the document
        // replaces its red message with this hint.
        columnTree_->showColumns(QString(), {});
        columnsMessage_->setStyleSheet(QString());
        columnsMessage_->setText(row < 0 ? QString() : QStringLiteral("读出列:从数据库读出表的列,拖到带上"));
    }
}

void DataPanel::commitSql() {
    // Stopped here so that a direct call leaves no second commit pending, and so that refresh,
    // which leaves the text alone while the timer runs, compares it again.
    typing_->stop();
    const int row = tables_->currentRow();
    QJsonObject root = document_.json();
    QJsonArray tables = root.value("tables").toArray();
    if (row < 0 || row >= tables.size() || !sql_->isEnabled()) return;
    QJsonObject table = tables.at(row).toObject();
    const QString sql = sql_->toPlainText();
    // Equal text makes no change, so a commit before every check or read adds no empty undo step.
    if (table.value("sql").toString() == sql) return;
    table["sql"] = sql;
    // JSON arrays and objects are values: the changed table reaches the document only by being put
    // back into the array, and the array into the root.
    tables[row] = table;
    root["tables"] = tables;
    document_.change(root, QStringLiteral("修改表 %1 的查询").arg(table.value("name").toString()), kSqlMerge);
}

void DataPanel::readColumns() {
    const int row = tables_->currentRow();
    if (row < 0) return;
    const QString name = tables_->item(row)->text();
    if (columns_.dataLinkFile().isEmpty()) {
        columnTree_->showColumns(QString(), {});
        columnsMessage_->setText(QStringLiteral("选了数据链接文件(报表 › 数据链接文件…)后,这里列出表的列"));
        return;
    }
    const QString key = TemplateColumns::keyOf(document_, row);
    // What is kept, columns or a refusal, shows at once. Otherwise the tree is emptied, so that it
    // does not show another table's columns while the read runs.
    if (columns_.known(key) || columns_.refused(key)) {
        showColumns(row);
    } else {
        columnTree_->showColumns(QString(), {});
        columnsMessage_->setText(QString());
        columnsMessage_->setStyleSheet(QString());
    }
    // Called even when the shown table is known, since other tables may still be unread.
    readUnknown();
}

void DataPanel::readUnknown() {
    if (columns_.dataLinkFile().isEmpty()) return;
    // Every table whose columns are not kept, the one shown first, on one connection.
    struct Wanted {
        QString key;
        QJsonObject table;
    };
    std::vector<Wanted> wanted;
    const QJsonArray tables = document_.json().value("tables").toArray();
    const int shown = tables_->currentRow();
    // The pass at -1 takes the shown table, which is then skipped at its own index: with three
    // tables and 1 shown, the order is 1, 0, 2. With none shown the first pass does nothing.
    for (int i = -1; i < int(tables.size()); ++i) {
        const int index = i < 0 ? shown : i;
        if (index < 0 || (i >= 0 && i == shown)) continue;
        const QString key = TemplateColumns::keyOf(document_, index);
        if (!columns_.known(key) && !columns_.refused(key))
            wanted.push_back({key, tables.at(index).toObject()});
    }
    if (wanted.empty()) return;
    // The link, generation, parameters and tables are copied here, so the read works on the
    // template as it was at the start and does not touch the document while the user edits it.
    const QString link = columns_.dataLinkFile();
    const quint64 generation = columns_.generation();
    const QJsonArray parameters = document_.json().value("parameters").toArray();
    const QString first = wanted.front().table.value("name").toString();
    const QString what =
        wanted.size() == 1
            ? QStringLiteral("正在连接数据库,读出表“%1”的列…").arg(first)
            : QStringLiteral("正在连接数据库,读出表“%1”等 %2 个表的列…").arg(first).arg(wanted.size());
    // Kept for each table's definition whatever is shown by then; shown if it is the one shown.
    const auto shownIfCurrent = [this] {
        const int row = tables_->currentRow();
        if (row >= 0) showColumns(row);
    };
    columnReads_->start(
        what,
        [this, reads = columnReads_, link, generation, parameters, wanted, shownIfCurrent]() -> std::function<void()> {
            DatabaseSchema schema(link);
            QString unreached;
            try {
                // Called only to see whether it fails: the message then stands as the reason for
                // every wanted table, and none of them is read.
                schema.target();
            } catch (const Error& e) {
                // A server not there is asked once, not once a table.
                unreached = e.message();
            }
            // Each table kept and shown as it comes: the one shown does not wait for the others.
            for (const Wanted& w : wanted) {
                std::vector<DataColumn> read;
                QString why = unreached;
                if (why.isEmpty()) {
                    try {
                        read = schema.templateTableColumns(w.table, parameters);
                    } catch (const Error& e) {
                        // One table's error is the reason for that table alone; the loop goes on
                        // with the next.
                        why = e.message();
                    }
                }
                // Stands before deliver so that a read ended by a cancel is not kept as that
                // table's refusal.
                data::QueryCancel::throwIfCancelled();
                // The results are captured by value, because the loop's own variables end with
                // each turn. columns_ and the widgets are touched only in here, not in the reading
                // code around it.
                reads->deliver([this, generation, key = w.key, read, why, shownIfCurrent] {
                    if (why.isEmpty())
                        columns_.keep(generation, key, read);
                    else
                        columns_.keepRefusal(generation, key, why);
                    shownIfCurrent();
                });
            }
            // Nothing is left for the end, since each table was delivered in the loop.
            return {};
        },
        [](const QString&) {
            // Each table's reason is kept with it; a cancel gives nothing.
        });
}

void DataPanel::showColumns(int row) {
    if (row >= tables_->count()) return;
    const QString name = tables_->item(row)->text();
    // The key is made from the document as it is now, so an answer kept under the key of an
    // earlier definition is not found. When neither columns nor a refusal are found, the tree and
    // the message stay as they are.
    const QString key = TemplateColumns::keyOf(document_, row);
    if (const std::vector<DataColumn>* columns = columns_.known(key)) {
        columnTree_->showColumns(name, *columns);
        columnsMessage_->setText(QStringLiteral("表“%1”的列(拖到带上):").arg(name));
        columnsMessage_->setStyleSheet(QString());
    } else if (const QString* why = columns_.refused(key)) {
        columnTree_->showColumns(QString(), {});
        columnsMessage_->setText(*why);
        columnsMessage_->setStyleSheet(QStringLiteral("color: #b00000"));
    }
}

}  // namespace ostrivan::designer
