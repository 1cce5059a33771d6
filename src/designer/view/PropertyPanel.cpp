// SPDX-License-Identifier: Apache-2.0
#include "designer/view/PropertyPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTimer>

#include "designer/TemplateDocument.h"
#include "engine/Band.h"
#include "engine/Control.h"
#include "engine/FormatKeys.h"

namespace ostrivan::designer {

namespace {

// The kind index the key table's bits count, from the kind's name; -1 when unknown.
int kindIndex(engine::KeyPlace place, const QString& name) {
    const engine::FormatKey* kind = engine::formatKey(place, QStringLiteral("kind"));
    if (!kind) return -1;
    if (place == engine::KeyPlace::Band)
        return int(QString::fromUtf8(kind->choices).split(u'|').indexOf(name));
    static const QStringList controls{"TQRLabel", "TQRDBText", "TQRRichText", "TQRShape",
                                      "TQRText",  "TQRImage",  "TQRBarcode"};
    return int(controls.indexOf(name));
}

QString shown(const QJsonValue& v) {
    if (v.isUndefined() || v.isNull()) return {};
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString::fromUtf8(QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact));
}

}  // namespace

PropertyPanel::PropertyPanel(TemplateDocument& document, QWidget* parent)
    : QTableWidget(parent), document_(document) {
    setObjectName(QStringLiteral("properties"));
    setColumnCount(2);
    setHorizontalHeaderLabels({QStringLiteral("项"), QStringLiteral("值")});
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::NoSelection);
    connect(&document_, &TemplateDocument::changed, this, [this] {
        // Not from inside an editor's own signal: the editor would be deleted under it.
        QTimer::singleShot(0, this, &PropertyPanel::fill);
    });
    fill();
}

void PropertyPanel::showItem(const DesignItem& item) {
    item_ = item;
    fill();
}

QWidget* PropertyPanel::editor(const QString& key) const {
    for (int row = 0; row < rowCount(); ++row)
        if (item(row, 0) && item(row, 0)->text() == key) return cellWidget(row, 1);
    return nullptr;
}

void PropertyPanel::commit(const QString& key, const QJsonValue& value) {
    if (filling_) return;
    const QJsonObject now = document_.object(item_);
    if (now.value(key) == value || (value.isNull() && !now.contains(key))) return;
    document_.setKeys(item_, {{key, value}}, QStringLiteral("设置 %1").arg(key));
}

void PropertyPanel::fill() {
    filling_ = true;
    clearContents();
    setRowCount(0);
    const QJsonObject object = document_.object(item_);
    const engine::KeyPlace place = item_.isControl() ? engine::KeyPlace::Control
                                   : item_.isBand()  ? engine::KeyPlace::Band
                                                     : engine::KeyPlace::Report;
    const int kind = item_.isReport() ? -1 : kindIndex(place, object.value("kind").toString());
    for (const engine::FormatKey& key : engine::formatKeys()) {
        if (key.place != place || (kind >= 0 && !engine::keyIsFor(key, unsigned(kind)))) continue;
        const QString name = QLatin1String(key.name);
        const QJsonValue value = object.value(name);
        const int row = rowCount();
        insertRow(row);
        auto* label = new QTableWidgetItem(name);
        label->setFlags(Qt::ItemIsEnabled);
        label->setToolTip(QString::fromUtf8(key.description));
        setItem(row, 0, label);
        QWidget* editor = nullptr;
        if (key.type == engine::KeyType::Boolean) {
            auto* box = new QCheckBox;
            const QString fallback = QString::fromUtf8(key.fallback);
            box->setChecked(value.isBool() ? value.toBool() : fallback == u"true");
            connect(box, &QCheckBox::toggled, this, [this, name](bool on) { commit(name, on); });
            editor = box;
        } else if (key.type == engine::KeyType::Choice) {
            auto* box = new QComboBox;
            box->addItem(QString());
            box->addItems(QString::fromUtf8(key.choices).split(u'|'));
            box->setCurrentText(value.toString());
            connect(box, &QComboBox::activated, this, [this, name, box] {
                commit(name, box->currentText().isEmpty() ? QJsonValue(QJsonValue::Null)
                                                          : QJsonValue(box->currentText()));
            });
            editor = box;
        } else {
            auto* line = new QLineEdit(shown(value));
            line->setPlaceholderText(QString::fromUtf8(key.fallback));
            const engine::KeyType type = key.type;
            if (type == engine::KeyType::Integer) line->setValidator(new QIntValidator(0, 100000, line));
            connect(line, &QLineEdit::editingFinished, this, [this, name, line, type] {
                const QString text = line->text().trimmed();
                if (text.isEmpty()) return commit(name, QJsonValue(QJsonValue::Null));
                switch (type) {
                    case engine::KeyType::Integer:
                        return commit(name, text.toInt());
                    case engine::KeyType::Number:
                        return commit(name, text.toDouble());
                    case engine::KeyType::Object:
                    case engine::KeyType::List:
                    case engine::KeyType::Texts:
                    case engine::KeyType::Any:
                    case engine::KeyType::Frame: {
                        // JSON as written; a plain word (a frame's "all", a text) as the text it is.
                        const QJsonDocument parsed = QJsonDocument::fromJson(text.toUtf8());
                        if (parsed.isObject()) return commit(name, parsed.object());
                        if (parsed.isArray()) return commit(name, parsed.array());
                        bool number = false;
                        const double n = text.toDouble(&number);
                        if (type == engine::KeyType::Any && number) return commit(name, n);
                        return commit(name, text);
                    }
                    default:
                        return commit(name, text);
                }
            });
            editor = line;
        }
        editor->setObjectName(name);
        setCellWidget(row, 1, editor);
    }
    resizeColumnToContents(0);
    filling_ = false;
}

}  // namespace ostrivan::designer
