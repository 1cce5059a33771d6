/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QJsonValue>
#include <QStringList>
#include <QTableWidget>

#include <functional>
#include <vector>

#include "designer/DesignItem.h"
#include "engine/FormatKeys.h"

namespace ostrivan::designer {

class TemplateDocument;

// The keys of the selected control, band or report (or of any object of the template: a
// parameter, a total), one row each, made from the formats' key table (engine/FormatKeys.h) for
// the object's place and kind: a key the formats gain shows here with no code of its own. Each
// editor is chosen by the key's type in the table: a check box for true/false, the choices, a
// colour (typed or from the colour dialog), a font (family, size, bold, italic), a frame's sides,
// a mask with a sample of what it makes, an expression checked as it is typed, the names of the
// bands, tables, parameters or totals (and fields) there are, a number, a text; an object whose
// keys are all plain (paper, margins) a row for each of its keys ("paper.width"); other lists and
// objects as JSON. A value confirmed is one undoable change; an empty value takes the key out
// (its default then holds).
class PropertyPanel : public QTableWidget {
    Q_OBJECT

public:
    PropertyPanel(TemplateDocument& document, QWidget* parent = nullptr);

    void showItem(const DesignItem& item);
    DesignItem shownItem() const { return item_; }
    // The keys of the object at `path`, of `place` (its kind read from its own keys), or of them
    // only those in `only`.
    void showObject(const QString& path, engine::KeyPlace place, const QStringList& only = {});
    QString shownPath() const { return path_; }
    // The editor of `key` ("paper.width" for a key of an object shown row by row); nullptr when
    // the object has no such key.
    QWidget* editor(const QString& key) const;
    // Where a field's editor gets the fields it offers: the names for the key at a JSON path
    // ("$.layout.bands[2].controls[0].field").
    void setFieldNames(std::function<QStringList(const QString& keyPath)> names);
    // A change of a key the panel's owner makes itself, as one change with what goes with it (a
    // group renamed with the footers that name it): true when it did.
    void setOwnChange(std::function<bool(const QString& key, const QJsonValue& value)> change);

private:
    void fill();
    void addRow(const QString& name, const engine::FormatKey& key, const QJsonValue& value);
    QWidget* makeEditor(const QString& name, const engine::FormatKey& key, const QJsonValue& value);
    QStringList names(const engine::FormatKey& key, const QString& name) const;
    void take(QWidget* from, const QString& key, const QJsonValue& value);
    void commit(const QString& key, const QJsonValue& value);
    void putValue(QWidget* editor, const engine::FormatKey& key, const QJsonValue& value);

    TemplateDocument& document_;
    DesignItem item_;
    QString path_;
    engine::KeyPlace place_ = engine::KeyPlace::Report;
    QStringList only_;
    std::function<QStringList(const QString&)> fieldNames_;
    std::function<bool(const QString&, const QJsonValue&)> ownChange_;
    bool filling_ = false;
    std::vector<QWidget*> rows_;  // the editors, row by row
    QByteArray signature_;        // what the rows were made for
};

}  // namespace ostrivan::designer
