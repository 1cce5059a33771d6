/*
 * Builds the print dialog and turns its controls into a page range, copies and collation. While
 * "all" is checked the spin boxes are ignored and the range is 1 to the page count. Otherwise the
 * two page numbers are put in order when they are read, so callers get a first page no greater
 * than the last.
 */
#include "runtime/viewer/ViewerPrintDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>

namespace ostrivan::viewer {

ViewerPrintDialog::ViewerPrintDialog(int pageCount, QWidget* parent)
    : QDialog(parent), pageCount_(qMax(1, pageCount)) {
    setWindowTitle(QStringLiteral("打印"));
    setObjectName(QStringLiteral("printDialog"));
    auto* form = new QFormLayout(this);
    note_ = new QLabel(this);
    note_->setWordWrap(true);
    note_->hide();
    form->addRow(note_);
    all_ = new QRadioButton(QStringLiteral("全部(共 %1 页)").arg(pageCount_), this);
    all_->setChecked(true);
    form->addRow(QStringLiteral("打印范围:"), all_);
    // Shares its parent with all_, so Qt keeps the two radio buttons exclusive.
    range_ = new QRadioButton(QStringLiteral("页码"), this);
    from_ = new QSpinBox(this);
    to_ = new QSpinBox(this);
    for (QSpinBox* box : {from_, to_}) box->setRange(1, pageCount_);
    from_->setValue(1);
    // Set before valueChanged is connected below: with 12 pages this goes from 1 to 12 and would
    // otherwise check range_, losing "all" as the default.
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
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void ViewerPrintDialog::setNote(const QString& note) {
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
}

QString ViewerPrintDialog::note() const {
    return note_->text();
}

int ViewerPrintDialog::firstPage() const {
    // Numbers entered backwards still work: from 9 to 4 gives first page 4 and last page 9.
    return all_->isChecked() ? 1 : qMin(from_->value(), to_->value());
}

int ViewerPrintDialog::lastPage() const {
    return all_->isChecked() ? pageCount_ : qMax(from_->value(), to_->value());
}

int ViewerPrintDialog::copies() const {
    return copies_->value();
}

bool ViewerPrintDialog::collated() const {
    return collate_->isChecked();
}

void ViewerPrintDialog::setRange(int first, int last) {
    from_->setValue(first);
    to_->setValue(last);
    // Needed although the boxes check it on a change: setting values they already hold emits no
    // signal, so all_ would stay checked.
    range_->setChecked(true);
}

void ViewerPrintDialog::setCopies(int copies) {
    // The box clamps to 1..999, so 0 becomes 1.
    copies_->setValue(copies);
}

}  // namespace ostrivan::viewer
