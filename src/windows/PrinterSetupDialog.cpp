// SPDX-License-Identifier: Apache-2.0
#include "windows/PrinterSetupDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace ostrivan::windows {

// Lets the user choose between a print queue and a PDF file, and hands the choice back as a
// PrintDestination. The two radio buttons decide which kind counts; the queue box and the path
// field keep their contents when the other kind is chosen. The constructor first fills in the
// current destination and then connects the signals, and updateButtons() keeps the OK button in
// step with the choice from then on. destination() reads the widgets at the time it is called.
PrinterSetupDialog::PrinterSetupDialog(const QStringList& queues, const delivery::PrintDestination& current,
                                       QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("打印机设置"));
    setObjectName(QStringLiteral("printerSetup"));
    auto* grid = new QGridLayout(this);
    toQueue_ = new QRadioButton(QStringLiteral("打印机:"), this);
    queues_ = new QComboBox(this);
    queues_->setObjectName(QStringLiteral("printers"));
    queues_->addItems(queues);
    toFile_ = new QRadioButton(QStringLiteral("PDF 文件:"), this);
    file_ = new QLineEdit(this);
    file_->setObjectName(QStringLiteral("pdfFile"));
    file_->setMinimumWidth(file_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
    auto* browse = new QPushButton(QStringLiteral("浏览…"), this);
    grid->addWidget(toQueue_, 0, 0);
    grid->addWidget(queues_, 0, 1, 1, 2);
    grid->addWidget(toFile_, 1, 0);
    grid->addWidget(file_, 1, 1);
    grid->addWidget(browse, 1, 2);
    auto* note = new QLabel(QStringLiteral("纸张与方向按报表模板的设置;份数与页码在打印时选择。"), this);
    note->setWordWrap(true);
    grid->addWidget(note, 2, 0, 1, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    ok_ = buttons->button(QDialogButtonBox::Ok);
    grid->addWidget(buttons, 3, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    if (current.kind == delivery::PrintDestination::Kind::PdfFile) {
        toFile_->setChecked(true);
        file_->setText(current.name);
    } else {
        // A queue the server no longer lists is still the one chosen.
        if (!current.name.isEmpty() && queues_->findText(current.name) < 0)
            queues_->insertItem(0, current.name);
        // With an empty name nothing matches, so the first queue, selected when the list was
        // filled, stays selected.
        queues_->setCurrentText(current.name);
        toQueue_->setChecked(true);
    }
    // Picking a queue or typing a path chooses that kind.
    connect(queues_, &QComboBox::activated, this, [this] { toQueue_->setChecked(true); });
    // textEdited comes only from typing, not from setText(), so code that fills the field has to
    // choose the PDF button itself.
    connect(file_, &QLineEdit::textEdited, this, [this] { toFile_->setChecked(true); });
    connect(browse, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, QStringLiteral("打印到 PDF 文件"),
                           file_->text().isEmpty() ? QDir::homePath() : file_->text(),
                           QStringLiteral("PDF 文件 (*.pdf)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without a suffix gets this one: "report" becomes "report.pdf".
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // Cancelling leaves both the path and the chosen kind as they were.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        file_->setText(dialog.selectedFiles().constFirst());
        toFile_->setChecked(true);
    });
    // Connected after the initial choice was made, so the constructor has to call updateButtons()
    // once itself to give the OK button its first state.
    for (QRadioButton* r : {toQueue_, toFile_})
        connect(r, &QRadioButton::toggled, this, &PrinterSetupDialog::updateButtons);
    connect(file_, &QLineEdit::textChanged, this, &PrinterSetupDialog::updateButtons);
    updateButtons();
}

delivery::PrintDestination PrinterSetupDialog::destination() const {
    if (toFile_->isChecked())
        return {delivery::PrintDestination::Kind::PdfFile, file_->text().trimmed(), false};
    return {delivery::PrintDestination::Kind::CupsQueue, queues_->currentText(), false};
}

void PrinterSetupDialog::updateButtons() {
    // A path of blanks counts as empty, matching the trimming in destination(). A queue needs only
    // a non-empty list, because a filled box has an entry selected.
    ok_->setEnabled(toFile_->isChecked() ? !file_->text().trimmed().isEmpty() : queues_->count() > 0);
}

}  // namespace ostrivan::windows
