/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QStringList>

#include "designer/view/KeyEditor.h"

class QComboBox;

namespace ostrivan::designer {

// A name of something of the template (a band, a table, a parameter, a total) or a field of a
// table: the names there are to choose from, or one typed. Chosen or Enter puts it in; emptied,
// the key is taken out.
class NameEditor : public KeyEditor {
    Q_OBJECT

public:
    NameEditor(const QStringList& names, const QString& fallback, QWidget* parent = nullptr);

    void setValue(const QJsonValue& value) override;
    QComboBox* names() const { return names_; }

private:
    void send();

    QComboBox* names_ = nullptr;
    bool showing_ = false;
};

}  // namespace ostrivan::designer
