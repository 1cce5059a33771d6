/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace ostrivan::windows {

// The print dialog of both previews: the printer (when the window lets the user choose one; the
// template viewer prints on the printer its report's printer set-up chose), all pages or a range,
// copies and collation.
class PrintDialog : public QDialog {
    Q_OBJECT

public:
    PrintDialog(int pageCount, QWidget* parent = nullptr);

    // The printers to choose from, the current one selected; without it there is no printer row.
    void setPrinters(const QStringList& printers, const QString& current);
    QString printer() const;

    int firstPage() const;  // 1-based
    int lastPage() const;
    bool allPages() const;  // "全部" chosen
    // What "全部" says (by default: 全部(共 N 页)).
    void setAllPagesText(const QString& text);
    int copies() const;
    bool collated() const;

    // A line above the choices (which pages these are, when the view shown is not the report).
    void setNote(const QString& note);
    QString note() const;

    // What the user would enter; tests fill the dialog this way.
    void setRange(int first, int last);
    void setCopies(int copies);
    void setCollated(bool on);
    void setPrinter(const QString& printer);

private:
    int pageCount_;
    QLabel* note_ = nullptr;
    QLabel* printerLabel_ = nullptr;
    QComboBox* printers_ = nullptr;
    QRadioButton* all_ = nullptr;
    QRadioButton* range_ = nullptr;
    QSpinBox* from_ = nullptr;
    QSpinBox* to_ = nullptr;
    QSpinBox* copies_ = nullptr;
    QCheckBox* collate_ = nullptr;
};

}  // namespace ostrivan::windows
