/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QTableWidget>

#include "designer/DesignItem.h"

namespace ostrivan::designer {

class TemplateDocument;

// The keys of the selected control, band or report, one row each, made from the formats' key table
// (engine/FormatKeys.h) for the item's place and kind: a key the formats gain shows here with no
// code of its own. Each editor fits the key's type (a check box, a list of the choices, a number,
// a text; lists and objects as JSON), and a value confirmed is one undoable change; an empty
// value takes the key out (its default then holds).
class PropertyPanel : public QTableWidget {
    Q_OBJECT

public:
    PropertyPanel(TemplateDocument& document, QWidget* parent = nullptr);

    void showItem(const DesignItem& item);
    DesignItem shownItem() const { return item_; }
    // The editor of `key` (nullptr when the item has no such key).
    QWidget* editor(const QString& key) const;

private:
    void fill();
    void commit(const QString& key, const QJsonValue& value);

    TemplateDocument& document_;
    DesignItem item_;
    bool filling_ = false;
};

}  // namespace ostrivan::designer
