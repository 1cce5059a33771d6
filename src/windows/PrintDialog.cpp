// SPDX-License-Identifier: Apache-2.0
#include "windows/PrintDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace ostrivan::windows {

// Builds the form for printer, page range and copies, and answers questions about the choice
// straight from the widgets. No separate copy of the choice is kept: the setters write into the
// same boxes the user edits, and the getters read them. The page count bounds both page boxes and
// is the last page when all pages are chosen. It is raised to at least 1, so a count of 0 still
// gives a valid range of 1 to 1. The printer row stays hidden until setPrinters() is called.
PrintDialog::PrintDialog(int pageCount, QWidget* parent) : QDialog(parent), pageCount_(qMax(1, pageCount)) {
    setWindowTitle(QStringLiteral("打印"));
    setObjectName(QStringLiteral("printDialog"));
    auto* form = new QFormLayout(this);
    note_ = new QLabel(this);
    note_->setWordWrap(true);
    note_->hide();
    form->addRow(note_);
    printers_ = new QComboBox(this);
    printers_->setObjectName(QStringLiteral("printer"));
    form->addRow(QStringLiteral("打印机:"), printers_);
    // addRow() made this caption itself, so it is fetched back here; hiding only the box would
    // leave the caption standing alone.
    printerLabel_ = qobject_cast<QLabel*>(form->labelForField(printers_));
    printers_->hide();
    if (printerLabel_) printerLabel_->hide();
    all_ = new QRadioButton(QStringLiteral("全部(共 %1 页)").arg(pageCount_), this);
    all_->setChecked(true);
    form->addRow(QStringLiteral("打印范围:"), all_);
    range_ = new QRadioButton(QStringLiteral("页码"), this);
    from_ = new QSpinBox(this);
    to_ = new QSpinBox(this);
    for (QSpinBox* box : {from_, to_}) box->setRange(1, pageCount_);
    // The defaults go in before valueChanged is connected below; otherwise, in a document of
    // several pages, setting the last page would already switch the choice to the range.
    from_->setValue(1);
    to_->setValue(pageCount_);
    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(range_);
    rangeRow->addWidget(new QLabel(QStringLiteral("从"), this));
    rangeRow->addWidget(from_);
    rangeRow->addWidget(new QLabel(QStringLiteral("到"), this));
    rangeRow->addWidget(to_);
    form->addRow(QString(), rangeRow);
    // Typing a page number means a range.
    for (QSpinBox* box : {from_, to_})
        connect(box, &QSpinBox::valueChanged, this, [this] { range_->setChecked(true); });
    copies_ = new QSpinBox(this);
    copies_->setRange(1, 999);
    form->addRow(QStringLiteral("份数:"), copies_);
    collate_ = new QCheckBox(QStringLiteral("逐份打印"), this);
    form->addRow(QString(), collate_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("打印"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void PrintDialog::setPrinters(const QStringList& printers, const QString& current) {
    printers_->clear();
    printers_->addItems(printers);
    // A current printer that is not in the list is put on top, since setCurrentText() on a box
    // that is not editable can only select an entry that exists.
    if (!current.isEmpty() && !printers.contains(current)) printers_->insertItem(0, current);
    printers_->setCurrentText(current);
    printers_->show();
    if (printerLabel_) printerLabel_->show();
}

QString PrintDialog::printer() const {
    // Empty as long as setPrinters() has not been called: the box is then hidden and has no
    // entries.
    return printers_->isVisibleTo(this) || printers_->count() > 0 ? printers_->currentText() : QString();
}

void PrintDialog::setNote(const QString& note) {
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
}

QString PrintDialog::note() const {
    return note_->text();
}

int PrintDialog::firstPage() const {
    // The two boxes may be filled in either order: from 7 to 3 gives first page 3 here and last
    // page 7 in lastPage().
    return all_->isChecked() ? 1 : qMin(from_->value(), to_->value());
}

int PrintDialog::lastPage() const {
    return all_->isChecked() ? pageCount_ : qMax(from_->value(), to_->value());
}

bool PrintDialog::allPages() const {
    return all_->isChecked();
}

void PrintDialog::setAllPagesText(const QString& text) {
    all_->setText(text);
}

int PrintDialog::copies() const {
    return copies_->value();
}

bool PrintDialog::collated() const {
    return collate_->isChecked();
}

void PrintDialog::setRange(int first, int last) {
    from_->setValue(first);
    to_->setValue(last);
    // Needed although the boxes switch to the range themselves: valueChanged is not emitted when
    // the values set equal the ones already there.
    range_->setChecked(true);
}

void PrintDialog::setCopies(int copies) {
    copies_->setValue(copies);
}

void PrintDialog::setCollated(bool on) {
    collate_->setChecked(on);
}

void PrintDialog::setPrinter(const QString& printer) {
    printers_->setCurrentText(printer);
}

}  // namespace ostrivan::windows
