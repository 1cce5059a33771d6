/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

#include "engine/FormatKeys.h"

class QListWidget;
class QToolButton;

namespace ostrivan::designer {

class PropertyPanel;
class TemplateDocument;

// The text and tool tip of one of a list panel's buttons.
struct ListButtonText {
    const char* text;
    const char* tip;
};
// Lays out a list panel as the object lists and the groups have it: a row of tool buttons named
// "add", "remove", "up", "down" (`buttons` their texts, in that order), `list` under them,
// `properties` (the picked one's keys) below it and `below` under all (when given).
void layOutListPanel(QWidget& panel, const ListButtonText (&buttons)[4], QListWidget* list,
                     PropertyPanel* properties, QWidget* below = nullptr);
// A name none of `objects` has: `stem` and the first number free ("参数3").
QString freeName(const QJsonArray& objects, const QString& stem);

// A list of objects of the template, as the template's parameters (参数) or the report's totals
// (合计): the list by position, buttons to add one, remove the one picked and move it up or down,
// and its keys below (the properties of the list's place in the key table: a parameter's name,
// kind and default; a total's function, value, when and what it resets over). Each change is one
// undoable change that the reader checks at once (the problems list).
class ObjectListPanel : public QWidget {
    Q_OBJECT

public:
    // `listPath`: the list's JSON path ("$.parameters"); a new object is `seed` with a name no
    // other has (`stem` and a number: "参数3").
    ObjectListPanel(TemplateDocument& document, const QString& listPath, engine::KeyPlace place,
                    QJsonObject seed, const QString& stem, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    PropertyPanel* properties() const { return properties_; }
    // The buttons: "add", "remove", "up", "down".
    QToolButton* button(const QString& name) const;
    // Picks the object a JSON path lies in ("$.parameters[2].default": the third); false when
    // the path is not in the list.
    bool pick(const QString& jsonPath);

private:
    void fill();
    void showPicked();
    QJsonArray objects() const;
    void put(const QJsonArray& objects, int picked, const QString& what);

    TemplateDocument& document_;
    QString path_;
    engine::KeyPlace place_;
    QJsonObject seed_;
    QString stem_;
    QListWidget* list_ = nullptr;
    PropertyPanel* properties_ = nullptr;
    int picked_ = -1;
};

}  // namespace ostrivan::designer
