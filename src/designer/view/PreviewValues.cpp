// SPDX-License-Identifier: Apache-2.0
#include "designer/view/PreviewValues.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

namespace ostrivan::designer {

namespace {

// Asks for a preview's parameter values and offers the last ones again from the user's settings.
// The constructor makes a row for each parameter, and one row even without parameters; id() reads
// the first row and values() the others. The first row is kept under a fixed settings key, the
// others under their parameter names. Closing the dialog stores nothing by itself: remember() has
// to be called for that.
QSettings settings() {
    return QSettings(QStringLiteral("Ostrivan"), QStringLiteral("ostrivan-designer"));
}

QString kindText(const QString& kind) {
    if (kind == u"date") return QStringLiteral("日期 yyyy-MM-dd");
    if (kind == u"number") return QStringLiteral("数");
    // Any other kind, a missing one included, is labelled as text.
    return QStringLiteral("文字");
}

}  // namespace

PreviewValues::PreviewValues(const QJsonArray& parameters, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("previewValues"));
    setWindowTitle(QStringLiteral("预览"));
    auto* form = new QFormLayout(this);
    form->addRow(new QLabel(QStringLiteral("用这些参数值从数据库打印报表:")));
    const QSettings kept = settings();
    // Field 1 is the work-order id, as the host passes it; a template without parameters still gets it.
    const int count = std::max<int>(1, int(parameters.size()));
    for (int i = 0; i < count; ++i) {
        // Without parameters at(0) gives an undefined value, so the object and its name, default
        // and kind are all empty.
        const QJsonObject p = parameters.at(i).toObject();
        const QString name = p.value("name").toString();
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("previewValue_") + (name.isEmpty() ? QStringLiteral("1") : name));
        const QString def = p.value("default").toString();
        if (i == 0) {
            edit->setText(kept.value(QStringLiteral("previewId"), QStringLiteral("1001")).toString());
        } else {
            // The default goes in the placeholder, not the text, so values() does not pass it on
            // as typed.
            edit->setText(kept.value(QStringLiteral("previewValues/") + name).toString());
            if (!def.isEmpty()) edit->setPlaceholderText(QStringLiteral("默认 ") + def);
        }
        const QString label =
            i == 0 ? QStringLiteral("参数字段 1%1(维修单号):").arg(name.isEmpty() ? QString() : u' ' + name)
                   : QStringLiteral("%1(%2):").arg(name, kindText(p.value("kind").toString()));
        form->addRow(label, edit);
        rows_.push_back({name, edit});
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    // At least one row exists, which front() relies on here and in id().
    rows_.front().edit->selectAll();
}

QString PreviewValues::id() const {
    return rows_.front().edit->text().trimmed();
}

QStringList PreviewValues::values() const {
    QStringList given;
    for (size_t i = 1; i < rows_.size(); ++i) {
        const QString value = rows_[i].edit->text().trimmed();
        // A blank box is left out altogether; a box "copies" holding " 2 " gives "copies=2".
        if (!value.isEmpty()) given << rows_[i].name + u'=' + value;
    }
    return given;
}

void PreviewValues::remember() const {
    QSettings kept = settings();
    kept.setValue(QStringLiteral("previewId"), id());
    // Blank values are stored too, so a box that was cleared stays empty next time.
    for (size_t i = 1; i < rows_.size(); ++i)
        kept.setValue(QStringLiteral("previewValues/") + rows_[i].name, rows_[i].edit->text().trimmed());
}

}  // namespace ostrivan::designer
