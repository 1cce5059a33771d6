#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace ostrivan::viewer {

// The viewer's print dialog: all pages or a range, copies and collation. The printer is the
// report's own (chosen with its printer set-up), so there is no printer to pick here.
class ViewerPrintDialog : public QDialog {
    Q_OBJECT

public:
    ViewerPrintDialog(int pageCount, QWidget* parent = nullptr);

    int firstPage() const;  // 1-based
    int lastPage() const;
    int copies() const;
    bool collated() const;

    // A line above the choices (which pages these are, when the view shown is not the report).
    void setNote(const QString& note);
    QString note() const;

    // What the user would enter; tests fill the dialog this way.
    void setRange(int first, int last);
    void setCopies(int copies);

private:
    int pageCount_;
    QLabel* note_ = nullptr;
    QRadioButton* all_ = nullptr;
    QRadioButton* range_ = nullptr;
    QSpinBox* from_ = nullptr;
    QSpinBox* to_ = nullptr;
    QSpinBox* copies_ = nullptr;
    QCheckBox* collate_ = nullptr;
};

}  // namespace ostrivan::viewer
