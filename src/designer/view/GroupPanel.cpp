// SPDX-License-Identifier: Apache-2.0
#include "designer/view/GroupPanel.h"

#include <QCheckBox>
#include <QJsonObject>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>

#include "designer/TemplateDocument.h"
#include "designer/view/ObjectListPanel.h"
#include "designer/view/PropertyPanel.h"

namespace ostrivan::designer {

namespace {

// Edits the groups of a template document by rewriting its array of bands. An action reads the
// bands afresh, changes its own copy and hands that back to the document; the document's changed
// signal then queues fill, which rebuilds the list and shows the picked group again. The state
// kept between actions is picked_, an index into headers() and not into the bands, so it has to be
// translated through headers() before a band is touched. Adding and moving set it before they
// store the bands, so that the refill selects the right group.
QJsonObject bandAt(const QJsonArray& bands, int i) {
    return bands.at(i).toObject();
}

}  // namespace

GroupPanel::GroupPanel(TemplateDocument& document, QWidget* parent) : QWidget(parent), document_(document) {
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("list"));
    properties_ = new PropertyPanel(document_);
    footer_ = new QCheckBox(QStringLiteral("组尾(分组结束时打印的带)"));
    footer_->setObjectName(QStringLiteral("footer"));
    layOutListPanel(*this,
                    {{"添加", "添加一个分组(最内层)"},
                     {"删除", "删除选中的分组(组头与组尾)"},
                     {"外移", "移到外一层"},
                     {"内移", "移到内一层"}},
                    list_, properties_, footer_);
    // button() searches this widget's children by object name, so these lookups have to come after
    // layOutListPanel.
    connect(button("add"), &QToolButton::clicked, this, &GroupPanel::addGroup);
    connect(button("remove"), &QToolButton::clicked, this, &GroupPanel::removeGroup);
    connect(button("up"), &QToolButton::clicked, this, [this] { moveGroup(-1); });
    connect(button("down"), &QToolButton::clicked, this, [this] { moveGroup(1); });
    connect(footer_, &QCheckBox::clicked, this, &GroupPanel::setFooter);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Qt reports -1 when the list has no current row; the pick is then left as it was.
        if (row < 0) return;
        picked_ = row;
        showPicked();
    });
    // The zero timer runs fill from the event loop, after the handler that made the change has
    // returned, so the list and the property panel are not rebuilt in the middle of an edit. With
    // this as its context, the call is dropped if the panel is gone by then.
    connect(&document_, &TemplateDocument::changed, this,
            [this] { QTimer::singleShot(0, this, &GroupPanel::fill); });
    properties_->setOwnChange(
        [this](const QString& key, const QJsonValue& value) { return rename(key, value); });
    fill();
}

// Returns true only when it has made the change itself; for another key, a value that is no string
// or no valid pick it returns false with the document untouched. It works on the whole root, not
// just the bands, because the totals lie under the layout's report, and one change() call must
// carry both.
bool GroupPanel::rename(const QString& key, const QJsonValue& value) {
    const std::vector<int> groups = headers();
    if (key != u"name" || !value.isString() || picked_ < 0 || picked_ >= int(groups.size())) return false;
    const QString to = value.toString();
    QJsonObject root = document_.json();
    QJsonObject layout = root.value("layout").toObject();
    QJsonArray bands = layout.value("bands").toArray();
    // Taken before the loop, which overwrites the header's name; footers and totals are still
    // found by the old one.
    const QString from = bandAt(bands, groups[size_t(picked_)]).value("name").toString();
    for (int i = 0; i < bands.size(); ++i) {
        QJsonObject b = bandAt(bands, i);
        if (i == groups[size_t(picked_)]) b["name"] = to;
        if (b.value("kind").toString() == u"groupFooter" && b.value("group").toString() == from)
            b["group"] = to;
        // bandAt gives a copy, so the edited band has to be put back into the array; the same goes
        // for each object and array on the way up to root.
        bands[i] = b;
    }
    layout["bands"] = bands;
    QJsonObject report = layout.value("report").toObject();
    // Without this test a report that has no totals would gain an empty array from a mere rename.
    if (report.contains("totals")) {
        QJsonArray totals = report.value("totals").toArray();
        for (int i = 0; i < totals.size(); ++i) {
            QJsonObject t = totals.at(i).toObject();
            if (t.value("over").toString() == from) t["over"] = to;
            totals[i] = t;
        }
        report["totals"] = totals;
        layout["report"] = report;
    }
    root["layout"] = layout;
    document_.change(root, QStringLiteral("分组改名"));
    return true;
}

QToolButton* GroupPanel::button(const QString& name) const {
    return findChild<QToolButton*>(name);
}

void GroupPanel::setFieldNames(std::function<QStringList(const QString&)> names) {
    properties_->setFieldNames(std::move(names));
}

// Goes through the bands twice, because a sub-detail may stand after the header it names. With the
// bands groupHeader A, groupHeader S, detail and a subDetail whose header is S, the result is {0}:
// S serves the sub-detail and is no group.
std::vector<int> GroupPanel::headers() const {
    const QJsonArray bands = document_.layout().value("bands").toArray();
    QStringList subDetailHeaders;
    for (const QJsonValue& b : bands)
        if (b.toObject().value("kind").toString() == u"subDetail")
            subDetailHeaders << b.toObject().value("header").toString();
    std::vector<int> out;
    for (int i = 0; i < bands.size(); ++i)
        if (bandAt(bands, i).value("kind").toString() == u"groupHeader" &&
            !subDetailHeaders.contains(bandAt(bands, i).value("name").toString()))
            out.push_back(i);
    return out;
}

// Takes a place in the bands, such as an entry of headers(), not a picked_ value. The places
// returned are in ascending order.
std::vector<int> GroupPanel::footers(int header) const {
    const QJsonArray bands = document_.layout().value("bands").toArray();
    const QString name = bandAt(bands, header).value("name").toString();
    std::vector<int> out;
    for (int i = 0; i < bands.size(); ++i)
        if (bandAt(bands, i).value("kind").toString() == u"groupFooter" &&
            bandAt(bands, i).value("group").toString() == name)
            out.push_back(i);
    return out;
}

void GroupPanel::fill() {
    const std::vector<int> groups = headers();
    const QJsonArray bands = document_.layout().value("bands").toArray();
    // Clearing and refilling would emit currentRowChanged, whose handler would overwrite picked_
    // with passing rows. With the signal blocked, showPicked has to be called by hand at the end.
    const QSignalBlocker quiet(list_);
    list_->clear();
    for (size_t g = 0; g < groups.size(); ++g) {
        const QJsonObject h = bandAt(bands, groups[g]);
        const QString field = h.value("groupBy").toString();
        list_->addItem(
            QStringLiteral("%1. %2(%3)")
                .arg(g + 1)
                .arg(h.value("name").toString(), field.isEmpty() ? QStringLiteral("没有字段") : field));
    }
    // Keeps the pick within the groups there are now: with the last of three removed, 2 becomes 1,
    // and a pick of -1 becomes 0 once a group exists. The empty case is split off because
    // std::clamp needs a lower bound no greater than the upper.
    picked_ = groups.empty() ? -1 : std::clamp(picked_ < 0 ? 0 : picked_, 0, int(groups.size()) - 1);
    list_->setCurrentRow(picked_);
    showPicked();
}

void GroupPanel::showPicked() {
    const std::vector<int> groups = headers();
    const bool any = picked_ >= 0 && picked_ < int(groups.size());
    const QString path = any ? TemplateDocument::jsonPath({groups[size_t(picked_)], -1}) : QString();
    if (path != properties_->shownPath())
        properties_->showObject(path, engine::KeyPlace::Band,
                                {QStringLiteral("name"), QStringLiteral("groupBy"),
                                 QStringLiteral("keepTogether"), QStringLiteral("repeatOnNewPage")});
    footer_->setEnabled(any);
    // The checkbox is wired through clicked, so setting it here does not call setFooter. any comes
    // first to keep the index out of an empty vector.
    footer_->setChecked(any && !footers(groups[size_t(picked_)]).empty());
    button("remove")->setEnabled(any);
    button("up")->setEnabled(any && picked_ > 0);
    button("down")->setEnabled(any && picked_ + 1 < int(groups.size()));
}

void GroupPanel::addGroup() {
    QJsonArray bands = document_.layout().value("bands").toArray();
    int detail = -1;
    for (int i = 0; i < bands.size() && detail < 0; ++i)
        if (bandAt(bands, i).value("kind").toString() == u"detail") detail = i;
    const std::vector<int> groups = headers();
    // Innermost: after the groups there are, before the detail band (at the end without one).
    int at = detail >= 0 ? detail : int(bands.size());
    // A last header standing beyond the detail band does not count, so the new one still goes
    // ahead of the detail.
    if (!groups.empty() && groups.back() < at) at = groups.back() + 1;
    const QString name = freeName(bands, QStringLiteral("组头"));
    bands.insert(at, QJsonObject{{"name", name},
                                 {"kind", "groupHeader"},
                                 {"groupBy", ""},
                                 {"height", 100},
                                 {"controls", QJsonArray{}}});
    // Its footer right after the detail band, so the innermost group's closes first.
    const int after = detail >= 0 ? detail + 2 : int(bands.size());
    bands.insert(std::min(after, int(bands.size())),
                 QJsonObject{{"name", freeName(bands, QStringLiteral("组尾"))},
                             {"kind", "groupFooter"},
                             {"group", name},
                             {"height", 100},
                             {"controls", QJsonArray{}}});
    picked_ = int(groups.size());
    document_.setAt(QStringLiteral("$.layout.bands"), bands, QStringLiteral("添加分组"));
}

void GroupPanel::removeGroup() {
    const std::vector<int> groups = headers();
    if (picked_ < 0 || picked_ >= int(groups.size())) return;
    const int header = groups[size_t(picked_)];
    std::vector<int> gone = footers(header);
    gone.push_back(header);
    // Highest place first, since each removal shifts the bands behind it. With the header at 0 and
    // a footer at 4, removing 0 first would leave the footer at 3.
    std::sort(gone.rbegin(), gone.rend());
    QJsonArray bands = document_.layout().value("bands").toArray();
    for (int i : gone) bands.removeAt(i);
    document_.setAt(QStringLiteral("$.layout.bands"), bands, QStringLiteral("删除分组"));
}

void GroupPanel::moveGroup(int by) {
    const std::vector<int> groups = headers();
    const int to = picked_ + by;
    // Covers both ends: the outermost group cannot go further out, nor the innermost further in.
    if (picked_ < 0 || to < 0 || to >= int(groups.size())) return;
    QJsonArray bands = document_.layout().value("bands").toArray();
    const int a = groups[size_t(picked_)], b = groups[size_t(to)];
    // The headers change places, and so do their first footers (the outer group's closes last).
    const std::vector<int> fa = footers(a), fb = footers(b);
    const QJsonValue ha = bands.at(a);
    bands[a] = bands.at(b);
    bands[b] = ha;
    // The places in fa and fb still hold, as swapping two headers shifts no band. Moving the inner
    // group out turns H1, H2, D, F2, F1 into H2, H1, D, F1, F2. If either group has no footer, the
    // other's stays where it is.
    if (!fa.empty() && !fb.empty()) {
        const QJsonValue f = bands.at(fa.front());
        bands[fa.front()] = bands.at(fb.front());
        bands[fb.front()] = f;
    }
    picked_ = to;
    document_.setAt(QStringLiteral("$.layout.bands"), bands,
                    by < 0 ? QStringLiteral("分组外移") : QStringLiteral("分组内移"));
}

void GroupPanel::setFooter(bool on) {
    const std::vector<int> groups = headers();
    if (picked_ < 0 || picked_ >= int(groups.size())) return;
    const int header = groups[size_t(picked_)];
    QJsonArray bands = document_.layout().value("bands").toArray();
    if (!on) {
        std::vector<int> gone = footers(header);
        std::sort(gone.rbegin(), gone.rend());
        for (int i : gone) bands.removeAt(i);
        document_.setAt(QStringLiteral("$.layout.bands"), bands, QStringLiteral("删除组尾"));
        return;
    }
    // A group that has a footer already gets no second one.
    if (!footers(header).empty()) return;
    // After the detail band and the footers of the groups inside this one.
    int at = -1;
    // Runs to the end without stopping, so the last detail band counts here, whereas addGroup goes
    // by the first.
    for (int i = 0; i < bands.size(); ++i)
        if (bandAt(bands, i).value("kind").toString() == u"detail") at = i + 1;
    // Groups after picked_ are the inner ones. For the outer group of H1, H2, D, F2 the detail
    // gives 3 and F2 raises it to 4, so the new footer closes last; for the inner group of H1, H2,
    // D, F1 it stays 3, ahead of F1.
    for (size_t g = size_t(picked_) + 1; g < groups.size(); ++g)
        for (int f : footers(groups[g])) at = std::max(at, f + 1);
    if (at < 0) at = int(bands.size());
    bands.insert(at, QJsonObject{{"name", freeName(bands, QStringLiteral("组尾"))},
                                 {"kind", "groupFooter"},
                                 {"group", bandAt(bands, header).value("name")},
                                 {"height", 100},
                                 {"controls", QJsonArray{}}});
    document_.setAt(QStringLiteral("$.layout.bands"), bands, QStringLiteral("添加组尾"));
}

}  // namespace ostrivan::designer
