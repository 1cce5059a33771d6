/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QDialog>
#include <QJsonArray>
#include <QStringList>

#include <vector>

class QLineEdit;

namespace ostrivan::designer {

// The values a preview (F5) prints the template with: parameter field 1, the work-order id as the
// host gives it, then each other parameter of the template. A parameter with a default may be left
// empty (its default holds: 默认 and the expression show in the empty box); the values typed last
// are offered again (the user's settings, per parameter name). Each box is named
// "previewValue_<parameter>" ("previewValue_1" for field 1 of a template without parameters).
class PreviewValues : public QDialog {
    Q_OBJECT

public:
    PreviewValues(const QJsonArray& parameters, QWidget* parent = nullptr);

    // Parameter field 1's value (ostrivan-print --id).
    QString id() const;
    // The others given, NAME=VALUE (ostrivan-print --param), in the template's order.
    QStringList values() const;
    // Keeps what was typed for the next preview.
    void remember() const;

private:
    struct Row {
        QString name;
        QLineEdit* edit;
    };
    std::vector<Row> rows_;
};

}  // namespace ostrivan::designer
