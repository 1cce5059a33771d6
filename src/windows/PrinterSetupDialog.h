/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QDialog>
#include <QStringList>

#include "delivery/PrintDestination.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace ostrivan::windows {

// The printer set-up of the template route: which printer the report's later prints go to, a
// CUPS queue or a PDF file. Only that: paper, orientation and copies come from the template and
// from each print's own choices, so the dialog offers none of them.
class PrinterSetupDialog : public QDialog {
    Q_OBJECT

public:
    // `queues` to choose from, `current` chosen (a queue, or a PDF file).
    PrinterSetupDialog(const QStringList& queues, const delivery::PrintDestination& current,
                       QWidget* parent = nullptr);

    // What the user chose; a PDF file without a path is no choice (the dialog cannot be confirmed).
    delivery::PrintDestination destination() const;

private:
    void updateButtons();

    QRadioButton* toQueue_ = nullptr;
    QComboBox* queues_ = nullptr;
    QRadioButton* toFile_ = nullptr;
    QLineEdit* file_ = nullptr;
    QWidget* ok_ = nullptr;
};

}  // namespace ostrivan::windows
