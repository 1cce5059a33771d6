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

#include <algorithm>

#include "designer/ExpressionCheck.h"
#include "designer/TemplateDocument.h"
#include "designer/view/ColorEditor.h"
#include "designer/view/ExpressionEditor.h"
#include "designer/view/FontEditor.h"
#include "designer/view/FrameEditor.h"
#include "designer/view/MaskEditor.h"
#include "designer/view/NameEditor.h"
#include "engine/Band.h"
#include "engine/Control.h"

namespace ostrivan::designer {

namespace {

using engine::KeyPlace;
using engine::KeyType;

// The kind index the key table's bits count, from the object's keys; -1 for a place without kinds.
int kindIndex(KeyPlace place, const QJsonObject& object) {
    if (place == KeyPlace::Table) {
        // A command table by its name alone (docs/template-format.md, Table).
        const QString name = object.value("name").toString();
        // The prefix matches names such as "命令2", while "Command" has to be the whole name.
        const bool command = name.startsWith(QStringLiteral("命令")) || name == u"Command";
        return int(command ? engine::TableKind::Command : engine::TableKind::Ordinary);
    }
    if (place != KeyPlace::Band && place != KeyPlace::Control) return -1;
    const engine::FormatKey* kind = engine::formatKey(place, QStringLiteral("kind"));
    // With -1, fill() leaves out its test by kind and shows the place's keys whatever their kind.
    if (!kind) return -1;
    const QString name = object.value("kind").toString();
    // The index is the position in the key's choices: in "a|b|c", "b" is 1. The order of the
    // choices therefore has to agree with the key table's bits; a name not among them gives -1.
    if (place == KeyPlace::Band) return int(QString::fromUtf8(kind->choices).split(u'|').indexOf(name));
    // The position in this list is the number handed to keyIsFor(), so reordering it would show
    // controls the keys of another kind.
    static const QStringList controls{"TQRLabel", "TQRDBText", "TQRRichText", "TQRShape",
                                      "TQRText",  "TQRImage",  "TQRBarcode"};
    return int(controls.indexOf(name));
}

QString shown(const QJsonValue& v) {
    if (v.isUndefined() || v.isNull()) return {};
    if (v.isString()) return v.toString();
    // Fifteen significant digits show 0.1 as "0.1"; seventeen would show the rounding of the
    // double.
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Objects and arrays become one line of JSON, which the line editor's handler can parse back.
    return QString::fromUtf8(QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact));
}

// An object whose keys are all plain values (paper, margins) shows a row for each of them.
bool flat(KeyPlace place) {
    // A place with no keys in the table must not count as flat: its object would expand to no rows
    // and vanish from the panel.
    bool any = false;
    for (const engine::FormatKey& k : engine::formatKeys()) {
        if (k.place != place) continue;
        any = true;
        if (k.type == KeyType::Object || k.type == KeyType::List) return false;
    }
    return any && place != KeyPlace::Font;  // a font has its own editor
}

QStringList namesIn(const QJsonArray& list) {
    QStringList names;
    for (const QJsonValue& v : list) names << v.toObject().value("name").toString();
    return names;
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
    showItem({});
}

void PropertyPanel::showItem(const DesignItem& item) {
    item_ = item;
    showObject(TemplateDocument::jsonPath(item), item.isControl() ? KeyPlace::Control
                                                 : item.isBand()  ? KeyPlace::Band
                                                                  : KeyPlace::Report);
}

// Path, place and filter all go into the signature fill() compares, so showing another object
// makes new editors. That matters because commit() writes to path_ as it stands when an editor
// reports.
void PropertyPanel::showObject(const QString& path, engine::KeyPlace place, const QStringList& only) {
    path_ = path;
    place_ = place;
    only_ = only;
    fill();
}

void PropertyPanel::setFieldNames(std::function<QStringList(const QString&)> names) {
    fieldNames_ = std::move(names);
    fill();
}

// commit() calls this before it writes, and a true result means the change is dealt with and the
// document is left alone. For a row "outer.inner" it is given "outer" and the whole changed
// object.
void PropertyPanel::setOwnChange(std::function<bool(const QString&, const QJsonValue&)> change) {
    ownChange_ = std::move(change);
}

// Looks the key up by its label in the first column, so a row of an expanded object is found by
// its dotted name; null when no such row is shown.
QWidget* PropertyPanel::editor(const QString& key) const {
    for (int row = 0; row < rowCount(); ++row)
        if (item(row, 0) && item(row, 0)->text() == key) return cellWidget(row, 1);
    return nullptr;
}

void PropertyPanel::take(QWidget* from, const QString& key, const QJsonValue& value) {
    // An editor the panel no longer shows (going, its focus lost late) changes nothing.
    if (std::find(rows_.begin(), rows_.end(), from) == rows_.end()) return;
    commit(key, value);
}

void PropertyPanel::commit(const QString& key, const QJsonValue& value) {
    // Putting values into the editors makes some of them signal, a check box's toggled for one;
    // those must not come back as edits.
    if (filling_) return;
    const QJsonObject now = document_.valueAt(path_).toObject();
    const qsizetype dot = key.indexOf(u'.');
    // Rows of an expanded object are named "outer.inner", so the first dot splits the name.
    if (dot > 0) {
        // A key of an object shown row by row: the object with it changed.
        const QString outer = key.left(dot), inner = key.mid(dot + 1);
        QJsonObject o = now.value(outer).toObject();
        if (value.isNull())
            o.remove(inner);
        else
            o[inner] = value;
        // Goes round once more with the undotted outer key, so the checks below apply to the whole
        // object. Removing "b" from {"b": 1} leaves nothing, and the outer key is then given null
        // instead of {}.
        return commit(outer, o.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(o));
    }
    // A line editor reports editingFinished when the focus merely leaves it, so an equal value
    // must not become an undo step. The second test is needed because an absent key reads as
    // undefined, which does not equal null.
    if (now.value(key) == value || (value.isNull() && !now.contains(key))) return;
    if (ownChange_ && ownChange_(key, value)) return;
    document_.setKeysAt(path_, {{key, value}}, QStringLiteral("设置 %1").arg(key));
}

QStringList PropertyPanel::names(const engine::FormatKey& key, const QString& name) const {
    // The callback is given the full path of the key, the object's path with "." and the key's
    // name, so that it can tell which object asks. Without a callback nothing is offered.
    if (key.type == KeyType::Field) return fieldNames_ ? fieldNames_(path_ + u'.' + name) : QStringList();
    const QJsonObject& root = document_.json();
    // `of` says which objects the key refers to, and so which list of the document the names come
    // from; the report has just its own name to offer.
    switch (key.of) {
        case KeyPlace::Band:
            return namesIn(document_.layout().value("bands").toArray());
        case KeyPlace::Table:
            return namesIn(root.value("tables").toArray());
        case KeyPlace::Parameter:
            return namesIn(root.value("parameters").toArray());
        case KeyPlace::Total:
            return namesIn(document_.report().value("totals").toArray());
        case KeyPlace::Report:
            return {document_.report().value("name").toString()};
        default:
            return {};
    }
}

QWidget* PropertyPanel::makeEditor(const QString& name, const engine::FormatKey& key,
                                   const QJsonValue& value) {
    const QString fallback = QString::fromUtf8(key.fallback);
    // The value is set before the connect, so filling a new editor cannot commit anything. The
    // editor is passed along so that take() can check it is still shown.
    auto fitted = [&](KeyEditor* editor) {
        editor->setValue(value);
        connect(editor, &KeyEditor::committed, this,
                [this, name, editor](const QJsonValue& v) { take(editor, name, v); });
        return editor;
    };
    // A case that breaks instead of returning falls through to the plain line editor below the
    // switch.
    switch (key.type) {
        case KeyType::Boolean: {
            auto* box = new QCheckBox;
            // An absent key shows its default; a click then writes true or false outright, even
            // when that equals the default.
            box->setChecked(value.isBool() ? value.toBool() : fallback == u"true");
            connect(box, &QCheckBox::toggled, this, [this, name, box](bool on) { take(box, name, on); });
            return box;
        }
        case KeyType::Choice: {
            auto* box = new QComboBox;
            // The blank entry stands for a key that is not set, and picking it commits null.
            box->addItem(QString());
            box->addItems(QString::fromUtf8(key.choices).split(u'|'));
            box->setCurrentText(value.toString());
            // activated comes from the user's choice only, not from setCurrentText(), so showing a
            // value does not report one.
            connect(box, &QComboBox::activated, this, [this, name, box] {
                take(box, name,
                     box->currentText().isEmpty() ? QJsonValue(QJsonValue::Null)
                                                  : QJsonValue(box->currentText()));
            });
            return box;
        }
        case KeyType::Color:
            return fitted(new ColorEditor(fallback));
        case KeyType::Frame:
            // A frame written as something else, an object for instance, is edited as JSON in the
            // plain line.
            if (!value.isUndefined() && !value.isString() && !value.isArray()) break;
            return fitted(new FrameEditor);
        case KeyType::Mask:
            return fitted(new MaskEditor);
        case KeyType::Expression:
            return fitted(new ExpressionEditor(ExpressionCheck(document_.json()), fallback));
        case KeyType::Name:
        case KeyType::Field:
            return fitted(new NameEditor(names(key, name), fallback));
        case KeyType::Object:
            // A font whose value is neither an object nor absent also goes to the plain line.
            if (key.of == KeyPlace::Font && (value.isObject() || value.isUndefined()))
                return fitted(new FontEditor);
            break;
        default:
            break;
    }
    auto* line = new QLineEdit(shown(value));
    line->setPlaceholderText(fallback);
    const KeyType type = key.type;
    // QLineEdit holds editingFinished back while its validator does not accept the text, so a
    // number outside 0 to 100000 is not committed.
    if (type == KeyType::Integer) line->setValidator(new QIntValidator(0, 100000, line));
    connect(line, &QLineEdit::editingFinished, this, [this, name, line, type] {
        const QString text = line->text().trimmed();
        // An empty text that gets here is committed as null, not as an empty string.
        if (text.isEmpty()) return take(line, name, QJsonValue(QJsonValue::Null));
        switch (type) {
            case KeyType::Integer:
                return take(line, name, text.toInt());
            case KeyType::Number:
                return take(line, name, text.toDouble());
            case KeyType::Object:
            case KeyType::List:
            case KeyType::Texts:
            case KeyType::Any:
            case KeyType::Frame: {
                // JSON as written; a plain word (a text) as the text it is.
                const QJsonDocument parsed = QJsonDocument::fromJson(text.toUtf8());
                if (parsed.isObject()) return take(line, name, parsed.object());
                if (parsed.isArray()) return take(line, name, parsed.array());
                bool number = false;
                const double n = text.toDouble(&number);
                // Only Any turns a bare number into one: "12" becomes the number 12 there, but
                // stays the text "12" for the other types of this case. "[1,2]" has already gone
                // as an array.
                if (type == KeyType::Any && number) return take(line, name, n);
                return take(line, name, text);
            }
            default:
                return take(line, name, text);
        }
    });
    return line;
}

void PropertyPanel::addRow(const QString& name, const engine::FormatKey& key, const QJsonValue& value) {
    const int row = rowCount();
    insertRow(row);
    auto* label = new QTableWidgetItem(name);
    // Enabled but not editable, since editor() finds rows by this text.
    label->setFlags(Qt::ItemIsEnabled);
    label->setToolTip(QString::fromUtf8(key.description));
    setItem(row, 0, label);
    QWidget* editor = makeEditor(name, key, value);
    // The row number captured stays right because rows are not removed singly: fill() drops them
    // all together with their editors.
    if (auto* fitted = qobject_cast<KeyEditor*>(editor))
        connect(fitted, &KeyEditor::heightChanged, this, [this, row] { resizeRowToContents(row); });
    editor->setObjectName(name);
    editor->setToolTip(QString::fromUtf8(key.description));
    // The table owns the editor from here on; rows_ only points to it.
    setCellWidget(row, 1, editor);
    // rows_[i] has to be the editor of row i, as fill() pairs it with the i-th shown key.
    rows_.push_back(editor);
}

void PropertyPanel::fill() {
    const QJsonValue at = document_.valueAt(path_);
    const QJsonObject object = at.toObject();
    const int kind = kindIndex(place_, object);
    // The rows the object shows: a key, or a key of an object shown row by row.
    struct Shown {
        QString name;
        const engine::FormatKey* key;
        QJsonValue value;
    };
    std::vector<Shown> shown;
    for (const engine::FormatKey& key : engine::formatKeys()) {
        // When the path leads to no object, no row is shown at all.
        if (!at.isObject() || key.place != place_ || (kind >= 0 && !engine::keyIsFor(key, unsigned(kind))))
            continue;
        const QString name = QLatin1String(key.name);
        if (!only_.isEmpty() && !only_.contains(name)) continue;
        const QJsonValue value = object.value(name);
        // An absent object is expanded too, so that its keys can be set before it exists. A value
        // of another type keeps a single row, where it can be seen as written.
        if (key.type == KeyType::Object && flat(key.of) && (value.isObject() || value.isUndefined())) {
            for (const engine::FormatKey& inner : engine::formatKeys())
                if (inner.place == key.of)
                    shown.push_back({name + u'.' + QLatin1String(inner.name), &inner,
                                     value.toObject().value(QLatin1String(inner.name))});
            continue;
        }
        shown.push_back({name, &key, value});
    }
    // The same rows with the same editors (each chosen by its key and its value's type) and the
    // same names to offer: the values put in the editors there are, so a change (a key's move)
    // costs little and the editor used keeps the focus. Else the rows made anew.
    const QJsonObject& root = document_.json();
    QJsonArray bandNames;
    for (const QJsonValue& b : document_.layout().value("bands").toArray())
        bandNames.append(b.toObject().value("name"));
    QByteArray signature =
        path_.toUtf8() + '|' + QByteArray::number(int(place_)) + '|' + only_.join(u',').toUtf8();
    // The value's type goes in, not the value: moving a key from 10 to 12 leaves the signature as
    // it was, while a frame changing from an array to an object asks for another editor.
    for (const Shown& r : shown)
        signature += '|' + r.name.toUtf8() + ':' + QByteArray::number(int(r.value.type()));
    // Name and expression editors are given these lists when made, so a renamed parameter or band
    // must lead to new editors although the rows are the same.
    signature += QJsonDocument(QJsonArray{root.value("parameters"), root.value("tables"),
                                          document_.report().value("totals"), bandNames})
                     .toJson(QJsonDocument::Compact);
    // Stays set until the values are in, on both ways out, so that commit() ignores what the
    // editors signal meanwhile.
    filling_ = true;
    if (signature == signature_ && rows_.size() == shown.size()) {
        for (size_t i = 0; i < shown.size(); ++i) putValue(rows_[i], *shown[i].key, shown[i].value);
        filling_ = false;
        return;
    }
    signature_ = signature;
    // Emptied before the widgets go: an editor that loses the focus while it is removed then fails
    // the check in take() and writes nothing.
    rows_.clear();
    clearContents();
    setRowCount(0);
    for (const Shown& r : shown) addRow(r.name, *r.key, r.value);
    // Sizes are taken once all rows are in; later changes of height come through heightChanged.
    resizeColumnToContents(0);
    resizeRowsToContents();
    filling_ = false;
}

// Has to know each kind of widget makeEditor() can return, and reads defaults the same way, or a
// reused editor would show something other than a new one.
void PropertyPanel::putValue(QWidget* editor, const engine::FormatKey& key, const QJsonValue& value) {
    if (auto* fitted = qobject_cast<KeyEditor*>(editor)) return fitted->setValue(value);
    if (auto* box = qobject_cast<QCheckBox*>(editor))
        return box->setChecked(value.isBool() ? value.toBool() : QLatin1String(key.fallback) == u"true");
    if (auto* choices = qobject_cast<QComboBox*>(editor)) return choices->setCurrentText(value.toString());
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        if (line->text() != shown(value)) line->setText(shown(value));
}

}  // namespace ostrivan::designer
