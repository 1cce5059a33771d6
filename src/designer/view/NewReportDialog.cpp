// SPDX-License-Identifier: Apache-2.0
#include "designer/view/NewReportDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/Error.h"
#include "data/SqlText.h"
#include "designer/BackgroundRead.h"
#include "designer/DatabaseSchema.h"
#include "designer/ListReportMaker.h"
#include "designer/view/ReadStatus.h"
#include "templatefile/TemplateFile.h"

namespace ostrivan::designer {

namespace {

// Leads the user from a data link file to a finished report definition. connectDatabase lists the
// tables, readColumns reads the columns of a table or a query, showColumns fills the tree and
// fillGroups derives from the ticked columns both the grouping choices and whether OK is enabled;
// accept then builds the report and tests it. The database work goes through the one reader in
// reads_, as a function that reads and returns another to update the widgets. read_, readFrom_,
// readSql_ and marks_ record what was last read, and the report is made from them.
QPushButton* button(const QString& text, const char* name) {
    auto* b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

}  // namespace

NewReportDialog::NewReportDialog(const QString& dataLinkFile, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("newReportDialog"));
    setWindowTitle(QStringLiteral("从数据库新建报表"));
    auto* form = new QVBoxLayout(this);

    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(new QLabel(QStringLiteral("数据链接文件:")));
    dataLink_ = new QLineEdit(dataLinkFile);
    dataLink_->setObjectName(QStringLiteral("dataLink"));
    linkRow->addWidget(dataLink_, 1);
    QPushButton* browse = button(QStringLiteral("浏览…"), "browseDataLink");
    linkRow->addWidget(browse);
    QPushButton* connectButton = button(QStringLiteral("连接"), "connect");
    linkRow->addWidget(connectButton);
    form->addLayout(linkRow);

    auto* sources = new QHBoxLayout;
    auto* tableSide = new QVBoxLayout;
    fromTable_ = new QRadioButton(QStringLiteral("数据库的表或视图"));
    fromTable_->setObjectName(QStringLiteral("fromTable"));
    fromTable_->setChecked(true);
    tableSide->addWidget(fromTable_);
    tables_ = new QListWidget;
    tables_->setObjectName(QStringLiteral("tables"));
    tableSide->addWidget(tables_);
    sources->addLayout(tableSide, 1);
    auto* querySide = new QVBoxLayout;
    fromQuery_ = new QRadioButton(QStringLiteral("手写查询(SELECT,每个 ? 取参数字段 1 维修单号)"));
    fromQuery_->setObjectName(QStringLiteral("fromQuery"));
    querySide->addWidget(fromQuery_);
    query_ = new QPlainTextEdit;
    query_->setObjectName(QStringLiteral("query"));
    query_->setPlaceholderText(QStringLiteral("SELECT … FROM … (分组时按分组的列排序:ORDER BY …)"));
    querySide->addWidget(query_);
    QPushButton* readQuery = button(QStringLiteral("读出列"), "readQuery");
    querySide->addWidget(readQuery, 0, Qt::AlignRight);
    sources->addLayout(querySide, 2);
    form->addLayout(sources, 1);

    form->addWidget(new QLabel(QStringLiteral("列(勾选的列依次打印):")));
    columns_ = new QTreeWidget;
    columns_->setObjectName(QStringLiteral("columns"));
    columns_->setHeaderLabels({QStringLiteral("列"), QStringLiteral("类型"), QStringLiteral("最宽的值")});
    columns_->setRootIsDecorated(false);
    columns_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    form->addWidget(columns_, 1);

    auto* options = new QFormLayout;
    groupBy_ = new QComboBox;
    groupBy_->setObjectName(QStringLiteral("groupBy"));
    options->addRow(QStringLiteral("分组(数值列小计):"), groupBy_);
    title_ = new QLineEdit;
    title_->setObjectName(QStringLiteral("title"));
    title_->setPlaceholderText(QStringLiteral("表名"));
    options->addRow(QStringLiteral("标题:"), title_);
    form->addLayout(options);

    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("message"));
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addWidget(message_);
    reads_ = new BackgroundRead(this);
    form->addWidget(new ReadStatus(*reads_, QStringLiteral("readStatus")));
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons_->setObjectName(QStringLiteral("buttons"));
    buttons_->button(QDialogButtonBox::Ok)->setText(QStringLiteral("生成报表"));
    buttons_->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // Nothing is read yet; fillGroups enables it once a column is ticked and no read is running.
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(false);
    form->addWidget(buttons_);

    connect(buttons_, &QDialogButtonBox::accepted, this, &NewReportDialog::accept);
    // Nothing is made of columns being read.
    connect(reads_, &BackgroundRead::stateChanged, this, [this] { fillGroups(); });
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("数据链接文件"), QFileInfo(dataLink_->text()).absolutePath(),
            QStringLiteral("数据链接文件 (*.udl *.UDL);;所有文件 (*)"), nullptr,
            QFileDialog::DontUseNativeDialog);
        if (!path.isEmpty()) {
            dataLink_->setText(path);
            connectDatabase();
        }
    });
    connect(connectButton, &QPushButton::clicked, this, &NewReportDialog::connectDatabase);
    connect(dataLink_, &QLineEdit::returnPressed, this, &NewReportDialog::connectDatabase);
    connect(tables_, &QListWidget::currentRowChanged, this, [this](int row) {
        // -1 means there is no current row, as after connectDatabase has cleared the list, so
        // there is no table to read.
        if (row < 0) return;
        fromTable_->setChecked(true);
        readColumns();
    });
    connect(readQuery, &QPushButton::clicked, this, [this] {
        // The two radio buttons exclude each other as children of the same dialog, so this
        // unchecks the table choice. It has to come before readColumns, which decides by
        // fromTable_ what to read.
        fromQuery_->setChecked(true);
        readColumns();
    });
    // A box ticked or cleared changes both the columns that can be grouped by and whether OK may
    // be pressed.
    connect(columns_, &QTreeWidget::itemChanged, this, [this] { fillGroups(); });
    resize(760, 620);
    // Comes last because connecting uses the widgets, the connections and the reader set up above.
    if (!dataLinkFile.isEmpty()) connectDatabase();
}

NewReportDialog::~NewReportDialog() = default;

void NewReportDialog::reject() {
    // Escape and the window's close button also arrive here through QDialog, so each of these ways
    // out cancels a running read.
    reads_->cancel();
    QDialog::reject();
}

QString NewReportDialog::dataLinkFile() const {
    return dataLink_->text().trimmed();
}

void NewReportDialog::say(const QString& message, bool wrong) {
    message_->setText(message);
    message_->setStyleSheet(wrong ? QStringLiteral("color: #b00000") : QString());
}

void NewReportDialog::connectDatabase() {
    tables_->clear();
    columns_->clear();
    read_.clear();
    // With the tree empty this disables OK at once, so no report can be made from columns of the
    // previous connection.
    fillGroups();
    const QString link = dataLinkFile();
    say(QString(), false);
    // The first function touches no widget: it works on a copy of the link and opens its own
    // DatabaseSchema. What it found is captured by value in the function it returns, because its
    // locals are gone by the time that one fills the list.
    reads_->start(
        QStringLiteral("正在连接数据库…"),
        [this, link]() -> std::function<void()> {
            DatabaseSchema schema(link);
            const QStringList names = schema.tables();
            const QString target = schema.target();
            return [this, names, target] {
                {
                    // Filling the list must not set a current row that starts readColumns through
                    // currentRowChanged; a table is read when the user picks it.
                    const QSignalBlocker quiet(tables_);
                    tables_->addItems(names);
                }
                say(QStringLiteral("已连接 %1:%2 个表和视图").arg(target).arg(names.size()), false);
            };
        },
        [this](const QString& why) { say(why, true); });
}

void NewReportDialog::readColumns() {
    // The old columns go before the checks below, so a return for want of a table or a statement
    // leaves none behind with OK enabled.
    columns_->clear();
    read_.clear();
    fillGroups();
    const QString link = dataLinkFile();
    QString table, sql;
    // Exactly one of table and sql is filled from here on, and the rest of the read tells the two
    // cases apart by which one is empty.
    if (fromTable_->isChecked()) {
        if (!tables_->currentItem()) return say(QStringLiteral("请先选一个表或视图"), true);
        table = tables_->currentItem()->text();
    } else {
        sql = query_->toPlainText().trimmed();
        if (sql.isEmpty()) return say(QStringLiteral("请先写出查询语句(SELECT …)"), true);
    }
    say(QString(), false);
    reads_->start(
        table.isEmpty() ? QStringLiteral("正在读出查询的列…")
                        : QStringLiteral("正在读出表“%1”的列…").arg(table),
        [this, link, table, sql]() -> std::function<void()> {
            DatabaseSchema schema(link);
            std::vector<DataColumn> read;
            int marks = 0;
            if (!table.isEmpty()) {
                read = schema.tableColumns(table);
            } else {
                marks = schema.marks(sql);
                // The template reader's own reading first (every server's rules), as a template
                // with this statement would be read.
                ListReportChoice bare;
                bare.sql = sql;
                bare.marks = marks;
                // The result is not needed: a statement the reader refuses throws here, before
                // queryColumns gets to it.
                templatefile::readTemplate(QJsonDocument(ListReportMaker::make(bare)).toJson(),
                                           QStringLiteral("新报表"), QString());
                QVariantList values;
                // Each mark needs a value for the query to run, and a zero stands in for it: two
                // marks give the list 0, 0.
                for (int i = 0; i < marks; ++i) values << QVariant(qlonglong(0));
                read = schema.queryColumns(sql, values);
            }
            return [this, table, sql, marks, read] { showColumns(table, sql, marks, read); };
        },
        [this](const QString& why) { say(why, true); });
}

void NewReportDialog::showColumns(const QString& table, const QString& sql, int marks,
                                  const std::vector<DataColumn>& read) {
    // Remembered together with the columns because the widgets can change afterwards. If the user
    // edits the query text without reading it again, accept still uses the statement these columns
    // came from.
    readFrom_ = table;
    readSql_ = sql;
    marks_ = marks;
    read_ = read;
    {
        // Setting a check state emits itemChanged, which would run fillGroups for each row while
        // the tree is half filled; it runs once after the block instead.
        const QSignalBlocker quiet(columns_);
        // Each column gets one row, in the order of read_, and accept relies on that to match rows
        // to columns by index.
        for (const DataColumn& c : read_) {
            auto* item = new QTreeWidgetItem(columns_, {c.name, c.kindName(), c.widest});
            if (c.unusable.isEmpty()) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(0, Qt::Checked);
            } else {
                // Such a row is never given a check state, so checkState reports it as unchecked
                // and both fillGroups and accept pass it over. The tooltip says why.
                item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
                item->setToolTip(0, c.unusable);
            }
        }
    }
    fillGroups();
    say(QStringLiteral("%1 有 %2 列")
            .arg(readFrom_.isEmpty() ? QStringLiteral("查询") : readFrom_)
            .arg(read_.size()),
        false);
}

void NewReportDialog::fillGroups() {
    // Read before the box is cleared, so that the grouping survives when another column is ticked
    // or unticked.
    const QString kept = groupBy_->currentData().toString();
    const QSignalBlocker quiet(groupBy_);
    groupBy_->clear();
    groupBy_->addItem(QStringLiteral("(不分组)"), QString());
    int picked = 0;
    for (int i = 0; i < columns_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = columns_->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked) continue;
        ++picked;
        groupBy_->addItem(item->text(0), item->text(0));
    }
    // findData gives -1 when the kept column is no longer among the ticked ones, and the choice
    // then falls back to entry 0, no grouping.
    groupBy_->setCurrentIndex(std::max(0, groupBy_->findData(kept)));
    // The reader's stateChanged also leads here, so OK is reconsidered when a read starts or ends
    // and not only when the ticks change.
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(picked > 0 && !reads_->running());
}

void NewReportDialog::accept() {
    // Source, statement and marks come from the last read, not from the input fields, so they
    // belong to the columns picked below.
    ListReportChoice choice;
    choice.table = readFrom_;
    choice.sql = readSql_;
    choice.marks = marks_;
    // Going through the rows in order keeps the columns in the order they were read; the second
    // bound keeps the index inside read_.
    for (int i = 0; i < columns_->topLevelItemCount() && size_t(i) < read_.size(); ++i)
        if (columns_->topLevelItem(i)->checkState(0) == Qt::Checked)
            choice.columns.push_back(read_[size_t(i)]);
    if (choice.columns.empty()) return say(QStringLiteral("请至少勾选一列"), true);
    choice.groupBy = groupBy_->currentData().toString();
    choice.title = title_->text().trimmed();
    // Only a hand-written query is checked for sorting; for a table the statement is empty and the
    // check is skipped.
    if (!choice.groupBy.isEmpty() && !choice.sql.isEmpty()) {
        // A group is its rows one after another: a query that sorts nothing would split its
        // groups and their subtotals.
        const QStringList words = data::scanSql(choice.sql, data::SqlDialect::SQLite).words;
        bool sorted = false;
        // Looks for ORDER directly followed by BY in the scanned words. Comparing i + 1 with the
        // size keeps words[i + 1] in range and lets an empty list pass without a step.
        for (qsizetype i = 0; i + 1 < words.size() && !sorted; ++i)
            sorted = words[i] == u"ORDER" && words[i + 1] == u"BY";
        if (!sorted)
            return say(QStringLiteral("按“%1”分组时,查询的行要按它排好:请在查询末尾加上 ORDER BY %1")
                           .arg(choice.groupBy),
                       true);
    }
    const QJsonObject made = ListReportMaker::make(choice);
    // The finished report goes through the template reader before it is kept. On an Error the
    // message is shown and the dialog stays open with report_ unchanged, so the user can correct
    // the choice and try again.
    try {
        // What the template route would print, or nothing.
        templatefile::readTemplate(QJsonDocument(made).toJson(), QStringLiteral("新报表"), QString());
    } catch (const Error& e) {
        return say(e.message(), true);
    }
    // Stored before QDialog::accept, which ends the dialog and signals acceptance, so the report
    // is in place by then.
    report_ = made;
    QDialog::accept();
}

}  // namespace ostrivan::designer
