/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUndoStack>

#include <vector>

#include "designer/DesignItem.h"

namespace ostrivan::designer {

// One problem of the template as the designer lists it: where (a JSON path) and what is wrong.
struct DesignProblem {
    QString path;
    QString what;
};

// The template a designer window edits, as the JSON document it is: every key the designer does
// not show is kept as it was. Each change is an undoable command on the undo stack (the whole
// document before and after it: templates are small), and every change is checked by the
// template reader, whose first problem is listed. Saving writes version 2 (a version 1 template
// reads the same with the version 2 reader: version 2 only adds keys).
class TemplateDocument : public QObject {
    Q_OBJECT

public:
    explicit TemplateDocument(QObject* parent = nullptr);

    // A new, empty template: one page header and one detail band on A4, no tables.
    void makeNew();
    // Reads `path`: false with `error` set when it is no template the reader accepts.
    bool open(const QString& path, QString* error);
    // Work left unsaved (a recovery copy at `copy`) taken up again: the document of `original`
    // (a new one when empty or gone) with the copy's content as one undoable, unsaved change.
    bool openRecovered(const QString& copy, const QString& original, QString* error);
    // Writes the template (version 2) to `path`, whole or not at all; false with `error` set.
    bool save(const QString& path, QString* error);

    QString path() const { return path_; }
    QString folder() const;  // where pictures are read from
    bool isModified() const { return !undo_.isClean(); }
    QUndoStack& undoStack() { return undo_; }

    const QJsonObject& json() const { return root_; }
    QJsonObject layout() const { return root_.value("layout").toObject(); }
    QJsonObject report() const { return layout().value("report").toObject(); }
    int bandCount() const;
    int controlCount(int band) const;
    // The object of `item` (the report, a band or a control); empty when there is none.
    QJsonObject object(const DesignItem& item) const;
    // The item's JSON path in the template ("$.layout.bands[2].controls[0]").
    static QString jsonPath(const DesignItem& item);
    // The item a JSON path names (its band and control; the report for anything else).
    static DesignItem itemAt(const QString& jsonPath);

    // Sets (a null value: removes) keys of `item` as one undoable change named `what`.
    void setKeys(const DesignItem& item, const QJsonObject& values, const QString& what);
    // The value at a JSON path of the document ("$.parameters[1]", "$.layout.report.totals[0]");
    // undefined where there is none.
    QJsonValue valueAt(const QString& path) const;
    // Puts `value` at `path` as one undoable change (a null value takes the key or the list's
    // element out); false when the path does not lead there (a list's element past its end, a
    // place that is no object).
    bool setAt(const QString& path, const QJsonValue& value, const QString& what);
    // Sets (a null value: removes) keys of the object at `path` as one change.
    bool setKeysAt(const QString& path, const QJsonObject& values, const QString& what);
    // Adds a control to `band`; returns it.
    DesignItem addControl(int band, const QJsonObject& control, const QString& what);
    // Removes the controls `items` (of any bands) as one change.
    void removeControls(std::vector<DesignItem> items);
    // Moves or resizes the controls by `dx`, `dy`, `dw`, `dh` (tenths of a millimetre) as one change;
    // a key press's moves of the same controls merge into one when `merge` is set.
    void moveControls(const std::vector<DesignItem>& items, int dx, int dy, int dw, int dh,
                      bool merge = false);
    // Lines the controls up with the first of them, as one change: its left, right, top or bottom
    // edge, or its width or height; or spaces three or more of them out with equal gaps across
    // (the leftmost and the rightmost staying) or down (the top and the bottom one staying).
    enum class Arrange { Left, Right, Top, Bottom, SameWidth, SameHeight, SpaceAcross, SpaceDown };
    void arrangeControls(const std::vector<DesignItem>& items, Arrange how);
    // Changes where the controls are in their band's paint order (its `controls` list, painted
    // first to last): to the front (painted last), to the back, one place forward or back. A band
    // whose controls carry `order` numbers is first put in the order they give and the numbers
    // taken out, so the list alone says it. One change; returns where the controls are now.
    enum class Order { ToFront, ToBack, Forward, Backward };
    std::vector<DesignItem> orderControls(const std::vector<DesignItem>& items, Order how);
    // The band's controls in the order they are painted (by `order`, then by place in the list).
    std::vector<int> paintOrder(int band) const;
    // A name for a new control of `kind` that no control has yet ("QRLabel3").
    QString freeControlName(const QString& kind) const;
    // Copies of `controls` (objects as the layout holds them) added to `band` as one change, moved
    // by `dx`, `dy` and renamed where their names are taken; returns them.
    std::vector<DesignItem> pasteControls(int band, const QJsonArray& controls, int dx, int dy,
                                          const QString& what);
    // A band of `kind` added at position `at` (its name free, 10 mm high), as one change.
    DesignItem insertBand(int at, const QString& kind);
    // The band at `band` removed, with its controls.
    void removeBand(int band);
    // The band at `band` moved one place up (`by` -1) or down (1); false when it cannot go there.
    bool moveBand(int band, int by);

    // The reader's verdict on the document as it is now (empty: it reads).
    const std::vector<DesignProblem>& problems() const { return problems_; }
    // The document as the reader reads it (what a save writes).
    QByteArray bytes() const;

    // Puts `after` in place as the change `what` (an undo command; `mergeId` > 0 merges it with
    // the change before of the same id).
    void change(const QJsonObject& after, const QString& what, int mergeId = 0);
    // Puts `document` in place without a command (undo and redo do it).
    void replace(const QJsonObject& document);

signals:
    // The document changed (an edit, undo, redo, open or new).
    void changed();

private:
    void check();

    QJsonObject root_;
    QString path_;
    QUndoStack undo_;
    std::vector<DesignProblem> problems_;
};

}  // namespace ostrivan::designer
