// SPDX-License-Identifier: Apache-2.0
#include "designer/view/ObjectListPanel.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "designer/TemplateDocument.h"
#include "designer/view/PropertyPanel.h"

namespace ostrivan::designer {

// Edits one JSON array of the document as a list with buttons and a property panel under it. A
// button copies the array, changes the copy and hands it to put(), which writes it back as one
// labelled change; the document's changed signal then queues fill(), which rebuilds the list from
// the document. The objects themselves are not kept here: picked_ is the state that outlives a
// rebuild, so put() sets it before it writes. The layout and naming helpers are free functions
// that work on what they are passed.
void layOutListPanel(QWidget& panel, const ListButtonText (&buttons)[4], QListWidget* list,
                     PropertyPanel* properties, QWidget* below) {
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    // The order must match that of `buttons`, and these object names are what
    // ObjectListPanel::button() looks up.
    const char* const names[] = {"add", "remove", "up", "down"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton;
        b->setObjectName(QLatin1String(names[i]));
        b->setText(QString::fromUtf8(buttons[i].text));
        b->setToolTip(QString::fromUtf8(buttons[i].tip));
        row->addWidget(b);
    }
    row->addStretch();
    auto* column = new QVBoxLayout(&panel);
    column->setContentsMargins(2, 2, 2, 2);
    column->addLayout(row);
    column->addWidget(list, 1);
    column->addWidget(properties, 2);
    if (below) column->addWidget(below);
}

QString freeName(const QJsonArray& objects, const QString& stem) {
    QStringList taken;
    for (const QJsonValue& o : objects) taken << o.toObject().value("name").toString();
    QString name;
    // The empty name makes the loop run at least once. Gaps are filled: with 参数1 and 参数3 taken it
    // tries 1, then 2, and returns 参数2.
    for (int n = 1; name.isEmpty() || taken.contains(name); ++n) name = stem + QString::number(n);
    return name;
}

ObjectListPanel::ObjectListPanel(TemplateDocument& document, const QString& listPath, engine::KeyPlace place,
                                 QJsonObject seed, const QString& stem, QWidget* parent)
    : QWidget(parent),
      document_(document),
      path_(listPath),
      place_(place),
      seed_(std::move(seed)),
      stem_(stem) {
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("list"));
    properties_ = new PropertyPanel(document_);
    // Has to come before the connects below: it makes the buttons and puts them under this panel,
    // where findChild() finds them.
    layOutListPanel(
        *this, {{"添加", "添加一个"}, {"删除", "删除选中的"}, {"上移", "上移一位"}, {"下移", "下移一位"}},
        list_, properties_);

    connect(button("add"), &QToolButton::clicked, this, [this] {
        QJsonArray all = objects();
        QJsonObject added = seed_;
        added["name"] = freeName(all, stem_);
        all.append(added);
        put(all, int(all.size() - 1), QStringLiteral("添加%1").arg(stem_));
    });
    connect(button("remove"), &QToolButton::clicked, this, [this] {
        QJsonArray all = objects();
        // picked_ can be out of step with the document here, since fill() runs only after a queued
        // timer.
        if (picked_ < 0 || picked_ >= all.size()) return;
        all.removeAt(picked_);
        // Removing the last of three (picked_ 2) picks 1; removing the only one gives min(0, -1),
        // so nothing is picked.
        put(all, std::min(picked_, int(all.size()) - 1), QStringLiteral("删除%1").arg(stem_));
    });
    for (const int by : {-1, 1}) {
        connect(button(by < 0 ? QStringLiteral("up") : QStringLiteral("down")), &QToolButton::clicked, this,
                [this, by] {
                    QJsonArray all = objects();
                    const int to = picked_ + by;
                    if (picked_ < 0 || to < 0 || to >= all.size()) return;
                    const QJsonValue moved = all.at(picked_);
                    all.removeAt(picked_);
                    // `to` holds for both directions because the object is taken out first: moving
                    // A down in A, B, C leaves B, C, and inserting at 1 gives B, A, C.
                    all.insert(to, moved);
                    put(all, to,
                        by < 0 ? QStringLiteral("%1上移").arg(stem_) : QStringLiteral("%1下移").arg(stem_));
                });
    }
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0) return;
        picked_ = row;
        showPicked();
    });
    // After the properties have taken the change (a name changed shows in the list).
    connect(&document_, &TemplateDocument::changed, this,
            [this] { QTimer::singleShot(0, this, &ObjectListPanel::fill); });
    fill();
}

QToolButton* ObjectListPanel::button(const QString& name) const {
    return findChild<QToolButton*>(name);
}

bool ObjectListPanel::pick(const QString& jsonPath) {
    if (!jsonPath.startsWith(path_ + u'[')) return false;
    bool number = false;
    // The bracket is skipped as well: "$.parameters[2].default" leaves "2].default", and the part
    // before "]" is 2.
    const int at = jsonPath.mid(path_.size() + 1).section(u']', 0, 0).toInt(&number);
    if (!number || at < 0 || at >= objects().size()) return false;
    list_->setCurrentRow(at);
    return true;
}

QJsonArray ObjectListPanel::objects() const {
    return document_.valueAt(path_).toArray();
}

void ObjectListPanel::put(const QJsonArray& all, int picked, const QString& what) {
    picked_ = picked;
    // An emptied list is taken out (its default is the empty list).
    document_.setAt(path_, all.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(all), what);
}

void ObjectListPanel::fill() {
    const QJsonArray all = objects();
    // The choice that says what each is (a parameter's kind, a total's function) beside its name.
    QString says;
    // The first Choice key of the place in table order wins.
    for (const engine::FormatKey& key : engine::formatKeys())
        if (key.place == place_ && key.type == engine::KeyType::Choice && says.isEmpty())
            says = QLatin1String(key.name);
    // Without this the rebuilding would come back through currentRowChanged and could move picked_
    // before it is clamped below.
    const QSignalBlocker quiet(list_);
    list_->clear();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QJsonObject o = all.at(i).toObject();
        const QString what = says.isEmpty() ? QString() : o.value(says).toString();
        list_->addItem(QStringLiteral("%1. %2%3")
                           .arg(i + 1)
                           .arg(o.value("name").toString(),
                                what.isEmpty() ? QString() : QStringLiteral("(%1)").arg(what)));
    }
    // Keeps the pick where it can: 4 with three objects left becomes 2, -1 with objects there
    // becomes 0, and an empty list gives -1.
    picked_ = all.isEmpty() ? -1 : std::clamp(picked_ < 0 ? 0 : picked_, 0, int(all.size()) - 1);
    list_->setCurrentRow(picked_);
    showPicked();
    // Set here too because showPicked() returns early when the path is the same, though the number
    // of objects may have changed.
    button("remove")->setEnabled(picked_ >= 0);
    button("up")->setEnabled(picked_ > 0);
    button("down")->setEnabled(picked_ >= 0 && picked_ < all.size() - 1);
}

void ObjectListPanel::showPicked() {
    const QString path = picked_ >= 0 ? QStringLiteral("%1[%2]").arg(path_).arg(picked_) : QString();
    if (path == properties_->shownPath()) return;  // it fills itself after a change
    properties_->showObject(path, place_);
    button("remove")->setEnabled(picked_ >= 0);
    button("up")->setEnabled(picked_ > 0);
    button("down")->setEnabled(picked_ >= 0 && picked_ < objects().size() - 1);
}

}  // namespace ostrivan::designer
