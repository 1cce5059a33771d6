// SPDX-License-Identifier: Apache-2.0
#include "designer/TemplateDocument.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUndoCommand>

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/Error.h"
#include "app/PlainFile.h"
#include "templatefile/TemplateFile.h"

namespace ostrivan::designer {

namespace {

// One change of the document: the whole of it before and after.
class DocumentChange : public QUndoCommand {
public:
    // Building the command changes nothing yet. `QUndoStack::push` calls `redo()`, and that is
    // what first puts `after` into the document.
    DocumentChange(TemplateDocument& document, QJsonObject before, QJsonObject after, const QString& what,
                   int mergeId)
        : QUndoCommand(what),
          document_(document),
          before_(std::move(before)),
          after_(std::move(after)),
          id_(mergeId) {}
    void undo() override { document_.replace(before_); }
    void redo() override { document_.replace(after_); }
    // QUndoStack takes -1 to mean that a command is not to be merged, so the default merge id of 0
    // makes every such change its own undo step.
    int id() const override { return id_ > 0 ? id_ : -1; }
    // QUndoStack calls this on the newest command with the one being pushed, and drops the pushed
    // one when it returns true. Keeping our own `before_` and taking the other's `after_` joins
    // the two: moves of x from 100 to 101 and from 101 to 102 become one step from 100 to 102, and
    // one undo goes back to 100.
    bool mergeWith(const QUndoCommand* other) override {
        if (other->id() != id()) return false;
        after_ = static_cast<const DocumentChange*>(other)->after_;
        return true;
    }

private:
    // The document owns the undo stack, which owns the commands, so the reference holds for as
    // long as the command is on that stack.
    TemplateDocument& document_;
    // Qt's JSON objects share their data until one is written to, so taking these two snapshots
    // does not copy the document at once.
    QJsonObject before_, after_;
    int id_;
};

// The layout's bands, the band and its controls of a document, each edited in place and put back.
struct Parts {
    QJsonObject root, layout;
    QJsonArray bands;
    explicit Parts(const QJsonObject& document)
        : root(document),
          layout(document.value("layout").toObject()),
          bands(layout.value("bands").toArray()) {}
    // Gives a copy, as Qt's JSON getters do: a change to it is lost unless it is assigned back
    // into `bands`. Reading a place past the end gives an empty object, but writing there through
    // `bands[i]` is not allowed, so callers that write must name a band that exists.
    QJsonObject band(int i) const { return bands.at(i).toObject(); }
    QJsonArray controls(int i) const { return band(i).value("controls").toArray(); }
    void setControls(int i, const QJsonArray& controls) {
        QJsonObject b = band(i);
        b["controls"] = controls;
        bands[i] = b;
    }
    // The copies go back from the inside out, bands into layout and layout into root. Until this
    // is called, nothing edited in `bands` or `layout` shows in `root`.
    QJsonObject done() {
        layout["bands"] = bands;
        root["layout"] = layout;
        return root;
    }
};

// Merges rather than replaces: keys not named in `values` stay. With {"x": 50, "order": null}, x
// becomes 50, `order` is removed and the rest of the object is untouched.
void apply(QJsonObject& o, const QJsonObject& values) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.value().isNull())
            o.remove(it.key());
        else
            o[it.key()] = it.value();
    }
}

}  // namespace

TemplateDocument::TemplateDocument(QObject* parent) : QObject(parent) {
    makeNew();
}

void TemplateDocument::makeNew() {
    // Measures are in tenths of a millimetre: 2100 by 2970 is 210 by 297 mm, and the margins of
    // 100 are 10 mm.
    const QJsonObject report{
        {"name", "新报表"},
        {"paper", QJsonObject{{"width", 2100}, {"length", 2970}}},
        {"margins", QJsonObject{{"top", 100}, {"bottom", 100}, {"left", 100}, {"right", 100}}}};
    const QJsonArray bands{
        QJsonObject{{"name", "页眉"}, {"kind", "pageHeader"}, {"height", 150}, {"controls", QJsonArray{}}},
        QJsonObject{{"name", "明细"}, {"kind", "detail"}, {"height", 80}, {"controls", QJsonArray{}}}};
    root_ = QJsonObject{{"format", "ostrivan-report-template"},
                        {"version", 2},
                        {"parameters", QJsonArray{}},
                        {"tables", QJsonArray{}},
                        {"layout", QJsonObject{{"report", report}, {"bands", bands}}}};
    // The path goes before `check()` runs, because the check hands the path and its folder to the
    // reader. The undo stack must be emptied too: its commands hold whole documents, and undoing
    // one would bring the former template back into the new one.
    path_.clear();
    undo_.clear();
    check();
    emit changed();
}

// Everything that can fail comes before the first member is set, so a refused file leaves the
// current document, its path and its undo history as they were. `error` is written without a test
// and must not be null.
bool TemplateDocument::open(const QString& path, QString* error) {
    QString why;
    const std::optional<QByteArray> content = readPlainFile(path, &why);
    if (!content) {
        *error = QStringLiteral("报表模板“%1”无法打开:%2").arg(path, why);
        return false;
    }
    try {
        // Only what the template route would print is opened.
        templatefile::readTemplate(*content, path, QFileInfo(path).absolutePath());
    } catch (const Error& e) {
        *error = e.message();
        return false;
    }
    // The reader's result is not used, only its acceptance. The document is parsed again from the
    // same bytes as plain JSON, so keys the reader knows nothing of are still there when it is
    // saved.
    root_ = QJsonDocument::fromJson(*content).object();
    path_ = QFileInfo(path).absoluteFilePath();
    undo_.clear();
    check();
    emit changed();
    return true;
}

bool TemplateDocument::openRecovered(const QString& copy, const QString& original, QString* error) {
    QString why;
    const std::optional<QByteArray> content = readPlainFile(copy, &why);
    // The copy is parsed before anything else is touched, so an unreadable one returns false with
    // the current document still in place.
    const QJsonDocument parsed = content ? QJsonDocument::fromJson(*content) : QJsonDocument();
    if (!parsed.isObject()) {
        *error = QStringLiteral("未保存的修改“%1”无法读出:%2")
                     .arg(copy, content ? QStringLiteral("不是 JSON 文档") : why);
        return false;
    }
    // The base must be in place first, since `open` and `makeNew` both empty the undo stack. The
    // recovered content is then pushed on top, so undoing it leads back to the original file or to
    // the new template.
    if (original.isEmpty() || !QFileInfo::exists(original) || !open(original, error)) makeNew();
    // Set even when the original is gone and a new template serves as the base, so the document
    // still belongs to its former place. It comes before `change`, whose check uses the path.
    if (!original.isEmpty()) path_ = QFileInfo(original).absoluteFilePath();
    // Kept as it was even when the reader refuses it: its problems are listed, nothing is lost.
    change(parsed.object(), QStringLiteral("恢复未保存的修改"));
    return true;
}

// The version is raised in a copy only. A version 1 template that is merely opened keeps its
// number in `root_`, and so does not count as changed.
QByteArray TemplateDocument::bytes() const {
    QJsonObject document = root_;
    document["version"] = 2;
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

bool TemplateDocument::save(const QString& path, QString* error) {
    // QSaveFile writes to a temporary file and puts it in place of the target on `commit()`. If
    // opening, writing or committing fails, a file already at `path` keeps its old content, and
    // the document's state is not touched either.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes()) < 0 || !file.commit()) {
        *error = QStringLiteral("报表模板“%1”无法保存:%2").arg(path, file.errorString());
        return false;
    }
    // Brings the document in memory level with what `bytes()` has just written.
    root_["version"] = 2;
    path_ = QFileInfo(path).absoluteFilePath();
    // Marks the present place in the undo history as the saved one without emptying it. Edits made
    // before the save can still be undone, and the document then counts as modified again.
    undo_.setClean();
    // Saving elsewhere changes the folder given to the reader, so the verdict is worked out anew
    // although the content is the same.
    check();
    emit changed();
    return true;
}

QString TemplateDocument::folder() const {
    return path_.isEmpty() ? QString() : QFileInfo(path_).absolutePath();
}

int TemplateDocument::bandCount() const {
    return int(layout().value("bands").toArray().size());
}

// A control of -1 names the band itself. For a band past the end `object` gives an empty object,
// so the count is 0.
int TemplateDocument::controlCount(int band) const {
    return int(object({band, -1}).value("controls").toArray().size());
}

// Returns a copy, so edits have to go through `setKeys` or another changing method. A band or
// control past the end of its list gives an empty object, whose values then read as 0 or empty
// text.
QJsonObject TemplateDocument::object(const DesignItem& item) const {
    if (item.isReport()) return report();
    const QJsonArray bands = layout().value("bands").toArray();
    if (item.band >= bands.size()) return {};
    const QJsonObject band = bands.at(item.band).toObject();
    if (item.isBand()) return band;
    const QJsonArray controls = band.value("controls").toArray();
    return item.control < controls.size() ? controls.at(item.control).toObject() : QJsonObject();
}

QString TemplateDocument::jsonPath(const DesignItem& item) {
    if (item.isReport()) return QStringLiteral("$.layout.report");
    QString path = QStringLiteral("$.layout.bands[%1]").arg(item.band);
    if (item.isControl()) path += QStringLiteral(".controls[%1]").arg(item.control);
    return path;
}

// The pattern is tied to the start of the path but not to its end, so a path deeper inside an item
// still finds it: "$.layout.bands[2].controls[0].x" gives band 2, control 0, and
// "$.layout.bands[2].height" gives band 2 with control -1.
DesignItem TemplateDocument::itemAt(const QString& path) {
    static const QRegularExpression at(
        QStringLiteral("^\\$\\.layout\\.bands\\[(\\d+)\\](?:\\.controls\\[(\\d+)\\])?"));
    const QRegularExpressionMatch m = at.match(path);
    if (!m.hasMatch()) return {};
    return {m.captured(1).toInt(), m.captured(2).isEmpty() ? -1 : m.captured(2).toInt()};
}

// The editing methods all end here. An edit that leaves the document equal is dropped, so it adds
// no empty undo step and does not mark the document modified. Otherwise the push runs the
// command's `redo()`, which calls `replace`: when this returns, `root_` is already the new
// document, checked and announced.
void TemplateDocument::change(const QJsonObject& after, const QString& what, int mergeId) {
    if (after == root_) return;
    undo_.push(new DocumentChange(*this, root_, after, what, mergeId));
}

// The check comes before the signal, so whoever answers `changed` finds `problems()` matching the
// new document. Edits should use `change` instead, as nothing here goes on the undo stack.
void TemplateDocument::replace(const QJsonObject& document) {
    root_ = document;
    check();
    emit changed();
}

namespace {

// A JSON path's steps: a key of an object or a place in a list.
struct Step {
    QString key;
    // -1 marks a step by key. For a place in a list, `key` stays empty.
    int index = -1;
};

// "$.layout.bands[2]" gives the keys "layout" and "bands" and then the index 2, while "$" alone
// gives an empty list, meaning the whole document. Any piece that is neither a plain key nor a
// bracketed number makes the whole path nullopt.
std::optional<std::vector<Step>> steps(const QString& path) {
    static const QRegularExpression step(QStringLiteral("\\.([A-Za-z_][A-Za-z0-9_]*)|\\[(\\d+)\\]"));
    if (!path.startsWith(u'$')) return std::nullopt;
    std::vector<Step> out;
    qsizetype at = 1;
    while (at < path.size()) {
        // The match has to begin exactly at `at`. Without the anchor the search would skip over
        // characters it does not know and accept a malformed path.
        const QRegularExpressionMatch m = step.match(path, at, QRegularExpression::NormalMatch,
                                                     QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch()) return std::nullopt;
        out.push_back(m.captured(1).isEmpty() ? Step{QString(), m.captured(2).toInt()}
                                              : Step{m.captured(1), -1});
        at = m.capturedEnd();
    }
    return out;
}

// `whole` with `value` put at the steps from `i` on; nullopt where they do not lead.
std::optional<QJsonValue> putAt(const QJsonValue& whole, const std::vector<Step>& path, size_t i,
                                const QJsonValue& value) {
    // The recursion goes down to the last step, takes `value` there, and rebuilds each object or
    // list on the way back up, since the nested JSON values are copies. A nullopt from any depth
    // passes straight up, so no half-made document comes out.
    if (i == path.size()) return value;
    const Step& s = path[i];
    if (s.index < 0) {
        // A missing key counts as an empty object, so key steps create what is not there: setting
        // "$.a.b" in a document without "a" yields {"a": {"b": value}}. A value that is there but
        // is no object, null included, stops the path.
        if (!whole.isObject() && !whole.isUndefined()) return std::nullopt;
        QJsonObject o = whole.toObject();
        const std::optional<QJsonValue> inner = putAt(o.value(s.key), path, i + 1, value);
        if (!inner) return std::nullopt;
        if (inner->isNull() || inner->isUndefined())
            o.remove(s.key);
        else
            o[s.key] = *inner;
        return o;
    }
    // Unlike objects, lists are neither created nor lengthened: in a list of 3, index 2 can be set
    // and index 3 is refused.
    if (!whole.isArray()) return std::nullopt;
    QJsonArray a = whole.toArray();
    if (s.index >= a.size()) return std::nullopt;
    const std::optional<QJsonValue> inner = putAt(a.at(s.index), path, i + 1, value);
    if (!inner) return std::nullopt;
    // A null takes the element out, and the elements after it move down one place, so paths to
    // them that were worked out earlier no longer fit.
    if (inner->isNull() || inner->isUndefined())
        a.removeAt(s.index);
    else
        a[s.index] = *inner;
    return a;
}

}  // namespace

// Once a step leads nowhere, `v` is undefined and stays so through the remaining steps. The path
// "$" returns the whole document.
QJsonValue TemplateDocument::valueAt(const QString& path) const {
    const std::optional<std::vector<Step>> at = steps(path);
    if (!at) return QJsonValue(QJsonValue::Undefined);
    QJsonValue v = root_;
    for (const Step& s : *at) {
        if (s.index < 0)
            v = v.isObject() ? v.toObject().value(s.key) : QJsonValue(QJsonValue::Undefined);
        else
            v = v.isArray() && s.index < v.toArray().size() ? v.toArray().at(s.index)
                                                            : QJsonValue(QJsonValue::Undefined);
    }
    return v;
}

bool TemplateDocument::setAt(const QString& path, const QJsonValue& value, const QString& what) {
    const std::optional<std::vector<Step>> at = steps(path);
    // The bare "$" is refused: replacing the whole document is left to `change`. A true result
    // means that the path led somewhere, even if the value was already there and no undo step was
    // made.
    if (!at || at->empty()) return false;
    const std::optional<QJsonValue> after = putAt(root_, *at, 0, value);
    if (!after) return false;
    change(after->toObject(), what);
    return true;
}

// The object must exist already, although `setAt` alone would create missing ones. It stays in
// place as an empty object when its last key is removed.
bool TemplateDocument::setKeysAt(const QString& path, const QJsonObject& values, const QString& what) {
    const QJsonValue now = valueAt(path);
    if (!now.isObject()) return false;
    QJsonObject o = now.toObject();
    apply(o, values);
    return setAt(path, o, what);
}

// The band or control must exist, because the edited object is written back to its place in the
// list. Each level is taken out as a copy, changed and put back, from the control outwards.
void TemplateDocument::setKeys(const DesignItem& item, const QJsonObject& values, const QString& what) {
    Parts parts(root_);
    if (item.isReport()) {
        QJsonObject report = parts.layout.value("report").toObject();
        apply(report, values);
        parts.layout["report"] = report;
    } else if (item.isBand()) {
        QJsonObject band = parts.band(item.band);
        apply(band, values);
        parts.bands[item.band] = band;
    } else {
        QJsonArray controls = parts.controls(item.band);
        QJsonObject control = controls.at(item.control).toObject();
        apply(control, values);
        controls[item.control] = control;
        parts.setControls(item.band, controls);
    }
    change(parts.done(), what);
}

namespace {

// A control added to a band comes to its front: last in the list, and above the others' `order`
// numbers where the band has them (else without one, the list saying it).
QJsonObject atFront(QJsonObject control, const QJsonArray& band) {
    // -1 stands for no control with an `order`. With orders 0 and 3 in the band, the new control
    // gets 4. With none, a number the control brings along is taken off, so that its last place in
    // the list decides.
    int highest = -1;
    for (const QJsonValue& c : band)
        if (c.toObject().contains("order")) highest = std::max(highest, c.toObject().value("order").toInt());
    if (highest >= 0)
        control["order"] = highest + 1;
    else
        control.remove("order");
    return control;
}

}  // namespace

// `atFront` looks at the list before the control joins it. The control's name is kept as given, so
// a caller wanting a free one asks `freeControlName` first.
DesignItem TemplateDocument::addControl(int band, const QJsonObject& control, const QString& what) {
    Parts parts(root_);
    QJsonArray controls = parts.controls(band);
    controls.append(atFront(control, controls));
    parts.setControls(band, controls);
    change(parts.done(), what);
    return {band, int(controls.size() - 1)};
}

// Taking out controls 1 and 3 of a band removes 3 first, so 1 still means the same control. Each
// item should be listed once, as a second removal at the same place would take the control that
// has moved into it.
void TemplateDocument::removeControls(std::vector<DesignItem> items) {
    if (items.empty()) return;
    // From the last, so the positions of the others stay.
    std::sort(items.begin(), items.end(), [](const DesignItem& a, const DesignItem& b) {
        return a.band != b.band ? a.band > b.band : a.control > b.control;
    });
    Parts parts(root_);
    for (const DesignItem& item : items) {
        QJsonArray controls = parts.controls(item.band);
        controls.removeAt(item.control);
        parts.setControls(item.band, controls);
    }
    change(parts.done(), items.size() == 1 ? QStringLiteral("删除控件")
                                           : QStringLiteral("删除 %1 个控件").arg(items.size()));
}

// The limits apply to each control by itself, so distances within a group can shrink at the edge:
// x values of 5 and 40 moved by -10 become 0 and 30. All the items must name controls that exist.
void TemplateDocument::moveControls(const std::vector<DesignItem>& items, int dx, int dy, int dw, int dh,
                                    bool merge) {
    if (items.empty() || (dx == 0 && dy == 0 && dw == 0 && dh == 0)) return;
    Parts parts(root_);
    for (const DesignItem& item : items) {
        QJsonArray controls = parts.controls(item.band);
        QJsonObject c = controls.at(item.control).toObject();
        // Within what the reader takes: a place from 0, a size of at least 0.1 mm.
        c["x"] = std::max(0, c.value("x").toInt() + dx);
        c["y"] = std::max(0, c.value("y").toInt() + dy);
        c["w"] = std::max(1, c.value("w").toInt() + dw);
        c["h"] = std::max(1, c.value("h").toInt() + dh);
        controls[item.control] = c;
        parts.setControls(item.band, controls);
    }
    // Moves and resizes have different merge ids, so a run of one does not swallow the other. The
    // id does not tell which controls were changed, so the caller sets `merge` only for steps that
    // belong together.
    const bool resize = dw != 0 || dh != 0;
    change(parts.done(), resize ? QStringLiteral("改变大小") : QStringLiteral("移动"),
           merge ? (resize ? 2 : 1) : 0);
}

namespace {

// The controls spaced out with equal gaps along x (or y): the first and the last by place stay.
void spaceOut(QJsonArray& list, std::vector<int> at, const char* place, const char* size) {
    // `at` holds places in `list`, and only these are sorted. The list keeps its order, and with
    // it the paint order. At least two entries are needed, because the gap is divided by their
    // number less one.
    std::stable_sort(at.begin(), at.end(), [&](int a, int b) {
        return list.at(a).toObject().value(place).toInt() < list.at(b).toObject().value(place).toInt();
    });
    const QJsonObject first = list.at(at.front()).toObject(), last = list.at(at.back()).toObject();
    const int from = first.value(place).toInt();
    const int span = last.value(place).toInt() + last.value(size).toInt() - from;
    int sizes = 0;
    for (int i : at) sizes += list.at(i).toObject().value(size).toInt();
    // Controls 20 wide at 0, 30 and 200 span 220, of which 60 is controls, leaving two gaps of 80:
    // they go to 0, 100 and 200. When the controls are wider together than the span, the gap is
    // negative and they overlap evenly.
    const double gap = double(span - sizes) / double(at.size() - 1);
    int before = 0;
    for (size_t n = 0; n < at.size(); ++n) {
        QJsonObject c = list.at(at[n]).toObject();
        // The offset is rounded from the full `gap * n` each time, so rounding errors do not add
        // up: a gap of 10.5 gives offsets of 11 and 21, and the last control ends where it was.
        c[place] = std::max(0, from + before + int(std::lround(gap * double(n))));
        before += c.value(size).toInt();
        list[at[n]] = c;
    }
}

}  // namespace

void TemplateDocument::arrangeControls(const std::vector<DesignItem>& items, Arrange how) {
    if (how == Arrange::SpaceAcross || how == Arrange::SpaceDown) {
        // With the outer two staying in place, fewer than three controls leave nothing to space.
        if (items.size() < 3) return;
        // Across: every control by its place in the band (x counts the same in every band); down:
        // within each band, by its own top.
        Parts parts(root_);
        std::vector<std::vector<int>> byBand(static_cast<size_t>(bandCount()));
        for (const DesignItem& item : items)
            if (item.isControl() && item.band < bandCount())
                byBand[size_t(item.band)].push_back(item.control);
        if (how == Arrange::SpaceAcross) {
            // One row across bands: lay them out as one list, then put each back.
            QJsonArray all;
            std::vector<DesignItem> from;
            for (const DesignItem& item : items) {
                all.append(parts.controls(item.band).at(item.control));
                from.push_back(item);
            }
            // Every entry of the joined list takes part, so the places are simply 0, 1, 2 and so
            // on. `from` runs parallel to `all` and tells which band and place each control goes
            // back to.
            std::vector<int> at(from.size());
            for (size_t i = 0; i < at.size(); ++i) at[i] = int(i);
            spaceOut(all, at, "x", "w");
            for (size_t i = 0; i < from.size(); ++i) {
                QJsonArray controls = parts.controls(from[i].band);
                controls[from[i].control] = all.at(qsizetype(i));
                parts.setControls(from[i].band, controls);
            }
        } else {
            bool spaced = false;
            for (size_t b = 0; b < byBand.size(); ++b) {
                // A band with fewer than three of the chosen controls is left alone. If that holds
                // for every band, the method ends without a change.
                if (byBand[b].size() < 3) continue;
                QJsonArray controls = parts.controls(int(b));
                spaceOut(controls, byBand[b], "y", "h");
                parts.setControls(int(b), controls);
                spaced = true;
            }
            if (!spaced) return;
        }
        change(parts.done(), QStringLiteral("等距排列"));
        return;
    }
    if (items.size() < 2) return;
    // The first item is the model and its measures are read before the loop. It passes through the
    // loop as well, but is only given its own values again.
    const QJsonObject first = object(items.front());
    const int x = first.value("x").toInt(), y = first.value("y").toInt();
    const int w = first.value("w").toInt(), h = first.value("h").toInt();
    Parts parts(root_);
    for (const DesignItem& item : items) {
        QJsonArray controls = parts.controls(item.band);
        QJsonObject c = controls.at(item.control).toObject();
        switch (how) {
            case Arrange::Left:
                c["x"] = x;
                break;
            case Arrange::Right:
                // With the first control at x 100 and 50 wide, the edge is at 150, so a control 80
                // wide goes to 70. One 200 wide would need -50 and stops at 0.
                c["x"] = std::max(0, x + w - c.value("w").toInt());
                break;
            case Arrange::Top:
                c["y"] = y;
                break;
            case Arrange::Bottom:
                c["y"] = std::max(0, y + h - c.value("h").toInt());
                break;
            case Arrange::SameWidth:
                c["w"] = w;
                break;
            case Arrange::SameHeight:
                c["h"] = h;
                break;
            case Arrange::SpaceAcross:
            case Arrange::SpaceDown:
                break;  // above
        }
        controls[item.control] = c;
        parts.setControls(item.band, controls);
    }
    change(parts.done(), QStringLiteral("排列"));
}

// The result holds places in the `controls` list. A control without `order` counts as 0, and the
// stable sort keeps equal ones in list order: orders 2, none and 1 give the sequence 1, 2, 0.
std::vector<int> TemplateDocument::paintOrder(int band) const {
    const QJsonArray controls = object({band, -1}).value("controls").toArray();
    std::vector<int> order(size_t(controls.size()));
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return controls.at(a).toObject().value("order").toInt() <
               controls.at(b).toObject().value("order").toInt();
    });
    return order;
}

std::vector<DesignItem> TemplateDocument::orderControls(const std::vector<DesignItem>& items, Order how) {
    Parts parts(root_);
    std::vector<DesignItem> now = items;
    for (int b = 0; b < bandCount(); ++b) {
        std::vector<int> sequence = paintOrder(b);
        auto picked = [&](int control) {
            return std::find(items.begin(), items.end(), DesignItem{b, control}) != items.end();
        };
        // Bands without a chosen control are skipped and keep their `order` numbers. This also
        // passes over empty bands, so `sequence.size() - 1` below cannot wrap around.
        if (std::none_of(sequence.begin(), sequence.end(), picked)) continue;
        switch (how) {
            case Order::ToFront:
                // The partition is stable, so the chosen controls keep their order among
                // themselves: with 1 and 2 chosen, 0, 1, 2, 3 becomes 0, 3, 1, 2.
                std::stable_partition(sequence.begin(), sequence.end(), [&](int c) { return !picked(c); });
                break;
            case Order::ToBack:
                std::stable_partition(sequence.begin(), sequence.end(), picked);
                break;
            case Order::Forward:
                // Each picked one past the next that is not picked, from the front backwards.
                for (size_t i = sequence.size() - 1; i-- > 0;)
                    if (picked(sequence[i]) && !picked(sequence[i + 1]))
                        std::swap(sequence[i], sequence[i + 1]);
                break;
            case Order::Backward:
                // The mirror of the case above, so it runs from the back forwards: each chosen
                // control makes room for a chosen one right behind it.
                for (size_t i = 1; i < sequence.size(); ++i)
                    if (picked(sequence[i]) && !picked(sequence[i - 1]))
                        std::swap(sequence[i], sequence[i - 1]);
                break;
        }
        // `sequence` speaks of places in the old list, so the old list is read here and the new
        // one built beside it.
        const QJsonArray controls = parts.controls(b);
        QJsonArray reordered;
        for (int c : sequence) {
            QJsonObject control = controls.at(c).toObject();
            control.remove("order");  // the list's order is the paint order now
            reordered.append(control);
        }
        parts.setControls(b, reordered);
        // An item's old place is looked up in `sequence`, and where it stands there is its new
        // place. If control 1 was brought to the front of 0, 2, 3, 1, it is now control 3.
        for (DesignItem& item : now)
            if (item.band == b)
                item.control =
                    int(std::find(sequence.begin(), sequence.end(), item.control) - sequence.begin());
    }
    change(parts.done(), QStringLiteral("改变绘制次序"));
    return now;
}

// A leading T is dropped from the kind, so "TQRLabel" gives "QRLabel1", "QRLabel2" and so on until
// no control in any band has the name. Nothing is reserved: the name counts as taken only once a
// control carrying it is in the document.
QString TemplateDocument::freeControlName(const QString& kind) const {
    const QString stem = kind.startsWith(u'T') ? kind.mid(1) : kind;
    for (int n = 1;; ++n) {
        const QString name = stem + QString::number(n);
        bool taken = false;
        for (int b = 0; b < bandCount() && !taken; ++b)
            for (int c = 0; c < controlCount(b) && !taken; ++c)
                taken = object({b, c}).value("name").toString() == name;
        if (!taken) return name;
    }
}

std::vector<DesignItem> TemplateDocument::pasteControls(int band, const QJsonArray& controls, int dx, int dy,
                                                        const QString& what) {
    std::vector<DesignItem> added;
    // A band that does not exist or an empty list gives an empty result and no undo step.
    if (band < 0 || band >= bandCount() || controls.isEmpty()) return added;
    Parts parts(root_);
    QJsonArray list = parts.controls(band);
    QStringList taken;
    for (int b = 0; b < bandCount(); ++b)
        for (int c = 0; c < controlCount(b); ++c) taken << object({b, c}).value("name").toString();
    for (const QJsonValue& value : controls) {
        QJsonObject c = value.toObject();
        // A name stays unique: the copy of "QRLabel1" is the next free "QRLabel<n>".
        QString name = c.value("name").toString();
        if (name.isEmpty() || taken.contains(name)) {
            // Trailing digits are cut and the count starts again at 1, so a copy of "QRLabel12"
            // becomes "QRLabel1" if that is free. A control without a name gets its kind less the
            // first letter as the stem.
            const QString stem = name.isEmpty() ? c.value("kind").toString().mid(1)
                                                : name.section(QRegularExpression("\\d+$"), 0, 0);
            for (int n = 1; taken.contains(name) || name.isEmpty(); ++n) name = stem + QString::number(n);
        }
        // Names given during this paste count as taken too, so two copies of the same control do
        // not end up with one name.
        taken << name;
        c["name"] = name;
        c["x"] = std::max(0, c.value("x").toInt() + dx);
        c["y"] = std::max(0, c.value("y").toInt() + dy);
        // `list` grows with every pass, so each copy goes in front of the one before it and the
        // copies are painted in the order they were passed in.
        list.append(atFront(c, list));
        added.push_back({band, int(list.size() - 1)});
    }
    parts.setControls(band, list);
    change(parts.done(), what);
    return added;
}

DesignItem TemplateDocument::insertBand(int at, const QString& kind) {
    Parts parts(root_);
    // A place outside the list is moved to the nearest end, and `at` equal to the number of bands
    // appends. The item returned carries the corrected place.
    at = std::clamp(at, 0, int(parts.bands.size()));
    QStringList taken;
    for (const QJsonValue& b : parts.bands) taken << b.toObject().value("name").toString();
    QString name;
    // The empty name makes the loop run at least once, so a band of kind "detail" is called
    // "detail1", or the first higher number that is free.
    for (int n = 1; name.isEmpty() || taken.contains(name); ++n) name = kind + QString::number(n);
    QJsonObject band{{"name", name}, {"kind", kind}, {"height", 100}, {"controls", QJsonArray{}}};
    parts.bands.insert(at, band);
    change(parts.done(), QStringLiteral("插入带"));
    return {at, -1};
}

void TemplateDocument::removeBand(int band) {
    Parts parts(root_);
    if (band < 0 || band >= parts.bands.size()) return;
    parts.bands.removeAt(band);
    change(parts.done(), QStringLiteral("删除带"));
}

bool TemplateDocument::moveBand(int band, int by) {
    Parts parts(root_);
    const int to = band + by;
    if (band < 0 || band >= parts.bands.size() || to < 0 || to >= parts.bands.size()) return false;
    const QJsonValue moved = parts.bands.at(band);
    // `to` is the place in the finished list, so it needs no correction after the removal: moving
    // A by 1 in A, B, C leaves B, C, and inserting at 1 gives B, A, C.
    parts.bands.removeAt(band);
    parts.bands.insert(to, moved);
    change(parts.done(), by < 0 ? QStringLiteral("带上移") : QStringLiteral("带下移"));
    return true;
}

// Checks what a save would write, with version 2 set, rather than `root_` itself. The reader
// reports by throwing, so the list holds one problem at most. An error without a path is listed at
// "$", the whole document.
void TemplateDocument::check() {
    problems_.clear();
    try {
        templatefile::readTemplate(bytes(), path_.isEmpty() ? QStringLiteral("新报表") : path_, folder());
    } catch (const Error& e) {
        problems_.push_back({e.jsonPath().isEmpty() ? QStringLiteral("$") : e.jsonPath(), e.detail()});
    }
}

}  // namespace ostrivan::designer
