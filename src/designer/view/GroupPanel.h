/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QJsonArray>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QListWidget;
class QToolButton;

namespace ostrivan::designer {

class PropertyPanel;
class TemplateDocument;

// The report's groups (分组): each a group-header band (one not serving a sub-detail as its
// header), outermost first as they stand in the layout, with its group-footer bands. Buttons add a
// group (its header after the groups there are, before the first detail band, its footer right
// after the detail band), remove the one picked (header and footers with their controls), and move
// it out or in (up, down: its header and footer change places with the neighbour's). Below: its
// header's name, field, keepTogether and repeatOnNewPage, and 组尾 whether it has a footer band.
// A group renamed takes its footers' `group` and the totals' `over` that name it along. Each
// change is one undoable change that the reader checks at once.
class GroupPanel : public QWidget {
    Q_OBJECT

public:
    explicit GroupPanel(TemplateDocument& document, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    PropertyPanel* properties() const { return properties_; }
    QCheckBox* footer() const { return footer_; }
    // The buttons: "add", "remove", "up", "down".
    QToolButton* button(const QString& name) const;
    // The bands of the groups, by their place in the layout's bands, outermost first.
    std::vector<int> headers() const;
    // Where a field's editor gets the fields it offers (as PropertyPanel::setFieldNames).
    void setFieldNames(std::function<QStringList(const QString& keyPath)> names);

private:
    void fill();
    void showPicked();
    std::vector<int> footers(int header) const;
    void addGroup();
    void removeGroup();
    void moveGroup(int by);
    void setFooter(bool on);
    bool rename(const QString& key, const QJsonValue& value);

    TemplateDocument& document_;
    QListWidget* list_ = nullptr;
    PropertyPanel* properties_ = nullptr;
    QCheckBox* footer_ = nullptr;
    int picked_ = -1;  // in headers()
};

}  // namespace ostrivan::designer
