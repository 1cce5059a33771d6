// SPDX-License-Identifier: Apache-2.0
#include "designer/view/FontEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>

namespace ostrivan::designer {

namespace {

// The Chinese faces the templates name first (宋体 and 新宋体 print in the Song face the
// package ships), then this machine's.
QStringList families() {
    // Built on the first call and shared by every later one, so the font database is listed once.
    static const QStringList all = [] {
        QStringList names{QStringLiteral("宋体"), QStringLiteral("新宋体"), QStringLiteral("黑体"),
                          QStringLiteral("楷体"), QStringLiteral("仿宋")};
        // A preferred face that is also installed here keeps its place at the top and isn't listed
        // twice.
        for (const QString& f : QFontDatabase::families())
            if (!names.contains(f)) names << f;
        return names;
    }();
    return all;
}

// A missing key reads as undefined, not as a bool, and shows half ticked; an explicit false shows
// cleared, so the two stay distinct.
void showTri(QCheckBox* box, const QJsonValue& v) {
    box->setCheckState(v.isBool() ? (v.toBool() ? Qt::Checked : Qt::Unchecked) : Qt::PartiallyChecked);
}

}  // namespace

FontEditor::FontEditor(QWidget* parent) : KeyEditor(parent) {
    family_ = new QComboBox;
    family_->setObjectName(QStringLiteral("fontFamily"));
    family_->setEditable(true);
    // The blank entry lets the user go back to the inherited family from the list.
    family_->addItem(QString());
    family_->addItems(families());
    family_->lineEdit()->setPlaceholderText(QStringLiteral("继承"));
    family_->setToolTip(QStringLiteral("字体名(空:用带或报表的字体)"));
    family_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    family_->setMinimumContentsLength(6);
    size_ = new QDoubleSpinBox;
    size_->setObjectName(QStringLiteral("fontSize"));
    size_->setRange(0, 200);  // the reader takes 1 to 200 points; 0 leaves the size out
    size_->setDecimals(1);
    // Shown in place of the number at the range's minimum, here 0.
    size_->setSpecialValueText(QStringLiteral("继承"));
    size_->setSuffix(QStringLiteral(" 磅"));
    size_->setToolTip(QStringLiteral("字号(磅)"));
    // The family gives way in a narrow panel; the size stays readable whole ("10.0 磅").
    size_->setMinimumWidth(size_->sizeHint().width());
    bold_ = new QCheckBox(QStringLiteral("粗"));
    bold_->setObjectName(QStringLiteral("fontBold"));
    italic_ = new QCheckBox(QStringLiteral("斜"));
    italic_->setObjectName(QStringLiteral("fontItalic"));
    for (QCheckBox* box : {bold_, italic_}) {
        box->setTristate(true);  // half ticked: as the band's or the report's font
        // clicked comes from the user only, not from setCheckState, so showing a value doesn't
        // send it back.
        connect(box, &QCheckBox::clicked, this, &FontEditor::send);
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(family_, 1);
    row->addWidget(size_);
    row->addWidget(bold_);
    row->addWidget(italic_);
    // activated covers a pick from the list, editingFinished a typed name; one edit may raise
    // both, and send drops the repeat.
    connect(family_, &QComboBox::activated, this, &FontEditor::send);
    connect(family_->lineEdit(), &QLineEdit::editingFinished, this, &FontEditor::send);
    connect(size_, &QDoubleSpinBox::editingFinished, this, &FontEditor::send);
}

void FontEditor::setValue(const QJsonValue& value) {
    // While this is set, send returns at once, so half-filled fields can't be read back as an
    // edit.
    showing_ = true;
    font_ = value.toObject();
    family_->setCurrentText(font_.value("family").toString());
    // A missing size reads as 0, the value that stands for inherited.
    size_->setValue(font_.value("size").toDouble());
    showTri(bold_, font_.value("bold"));
    showTri(italic_, font_.value("italic"));
    showing_ = false;
}

void FontEditor::send() {
    if (showing_) return;
    // Starts from the stored object so that keys without a field here survive the edit.
    QJsonObject font = font_;
    const QString family = family_->currentText().trimmed();
    if (family.isEmpty())
        font.remove("family");
    else
        font["family"] = family;
    if (size_->value() > 0)
        font["size"] = size_->value();
    else
        font.remove("size");
    const std::pair<const char*, QCheckBox*> flags[] = {{"bold", bold_}, {"italic", italic_}};
    for (const auto& [key, box] : flags) {
        if (box->checkState() == Qt::PartiallyChecked)
            font.remove(QLatin1String(key));
        else
            font[QLatin1String(key)] = box->checkState() == Qt::Checked;
    }
    // Leaving a field unchanged ends here, without a commit.
    if (font == font_) return;
    // Stored before the signal, so a further send raised while it is handled compares with the new
    // font.
    font_ = font;
    // With {"size": 10} and the size set to 0, the object ends up empty and null is sent instead.
    emit committed(font.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(font));
}

}  // namespace ostrivan::designer
