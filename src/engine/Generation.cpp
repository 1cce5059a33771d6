#include "engine/Generation.h"

#include <QHash>
#include <QPaintDevice>
#include <QRectF>

#include <memory>
#include <unordered_map>
#include <vector>

#include "app/BoundedText.h"
#include "app/CallTrace.h"
#include "app/Error.h"
#include "data/DataSet.h"
#include "engine/FieldText.h"
#include "engine/GenerationError.h"
#include "engine/Report.h"
#include "engine/TextMeasurer.h"

namespace ostrivan::engine {

namespace {

constexpr int kMaxBandDepth = 32;

// One pass over the data that lays out every page of a report; paints nothing.
class Generation {
public:
    Generation(Report& report, const QPaintDevice& device, const GenerateOptions& options);
    Document run();

private:
    // A sub-detail linked to the master: the link field's text of each of its rows, read once.
    struct Linked {
        int masterField = -1;
        std::vector<QString> keys;
    };
    // A group level: its header band, the master field it groups by, the open entry of
    // Document::groups and the value that entry holds.
    struct Group {
        Band* band = nullptr;
        int field = -1;
        int entry = -1;
        QString value;
    };
    // A text showing the page count, placed with a stand-in and finished once the count is known.
    struct PendingCount {
        size_t page = 0, firstItem = 0, items = 0;
        PreparedControl* prepared = nullptr;
        QStringList pieces;  // the text around each {@PageCount}
        float y = 0;
        bool cover = false;
    };
    void startPage();
    void finishPage();
    int footerHeight() const;
    void detailPass();
    void afterLastRow();
    void printGroupHeaders();
    void runSubDetail(Band& subDetail);
    void printBand(Band& band, int depth = 0, int keepWith = 0);
    bool suppressed(const Band& band) const;
    void ensureRoom(const Band& band, int keepWith);
    void place(Band& band);
    void placeControl(PreparedControl& prepared, const Band& band, int bandTop);
    void placeShape(const Control& control, float x, float y, float w, float h);
    void placePicture(const PreparedControl& prepared, float x, float y, float w, float h);
    void finishPageCounts();
    void add(Item item);
    bool coversPainted(const QRectF& rect) const;
    data::DataSet* bandDataSet(const Band& band) const;
    FieldRef fieldRef(const Band& band, const QString& dataSet, const QString& field, const QString& user) const;
    void requireParameter(const QString& name, const QString& user) const;

    // Paint order and font of each band's controls, taken once at the start of a generation,
    // with the fields their texts, conditions and groups read.
    void prepareBands();

    Report& report_;
    std::unordered_map<const Band*, std::vector<PreparedControl>> prepared_;
    std::unordered_map<const Band*, std::vector<FieldRef>> conditions_;  // one per suppressIf entry
    std::unordered_map<const Band*, Linked> linked_;
    std::vector<Group> groups_;
    std::vector<Band*> footers_;  // page footers, placed at the bottom as each page ends
    std::vector<PendingCount> pendingCounts_;
    int row_ = -1;         // the master row being printed (0-based), -1 for none
    const GenerateOptions& options_;
    Document doc_;
    TextMeasurer measurer_;  // measures into doc_'s fonts
    data::DataSet* master_ = nullptr;
    int y_ = 0;
    int pageTop_ = 0;           // where the body of this page starts, below its page headers
    // Boxes painted so far in the band being placed, and those of earlier bands of the page
    // that reach below their band: a white fill is needed only where it covers one of them.
    std::vector<QRectF> bandPainted_;
    std::vector<QRectF> pageSpill_;
    float bandBottom_ = 0;
};

}  // namespace

Generation::Generation(Report& report, const QPaintDevice& device, const GenerateOptions& options)
    : report_(report), options_(options), measurer_(report, device, doc_.fonts) {}

Document Generation::run() {
    doc_.page = report_.page;
    doc_.title = report_.title;
    try {
        ensureFonts();
        if (report_.beforePrint) report_.beforePrint();
        if (!report_.masterDataSetName.isEmpty()) {
            master_ = report_.dataSet(report_.masterDataSetName);
            if (!master_)
                throw Error(QStringLiteral("报表 %1 的主数据集 %2 没有连接到数据")
                                .arg(report_.name(), report_.masterDataSetName));
            master_->first();
        }
        prepareBands();
        // Drill-down: the rows to print are known before the first page.
        std::vector<int> accepted;
        const bool filtered = master_ && options_.masterRowFilter;
        if (filtered) {
            for (int row = 0; !master_->eof(); ++row, master_->next())
                if (options_.masterRowFilter(row)) accepted.push_back(row);
            master_->first();
        }
        const bool empty = master_ && (filtered ? accepted.empty() : master_->eof());
        if (empty && !report_.printIfEmpty) return std::move(doc_);
        startPage();
        for (const auto& band : report_.bands())
            if (band->kind() == BandKind::Title) printBand(*band);
        if (!master_ || empty) {
            // Rows the filter left out must not show in the one pass over no row.
            while (master_ && !master_->eof()) master_->next();
            detailPass();
            afterLastRow();
        } else {
            size_t next = 0;
            const int count = master_->rowCount();
            bool finished = false;
            for (int row = 0; !master_->eof(); ++row, master_->next()) {
                if (filtered) {
                    if (next == accepted.size()) break;
                    if (accepted[next] != row) continue;
                    ++next;
                }
                row_ = row;
                if (!groups_.empty()) printGroupHeaders();
                detailPass();
                // What follows the last row prints while the master still stands on it.
                if (!finished && (filtered ? next == accepted.size() : row + 1 == count)) {
                    afterLastRow();
                    finished = true;
                }
            }
            if (!finished) afterLastRow();
        }
        finishPage();
        finishPageCounts();
    } catch (const GenerationError&) {
        finishPageCounts();
        throw;
    } catch (const std::exception& e) {
        finishPageCounts();
        throw GenerationError(QString::fromUtf8(e.what()), std::move(doc_));
    }
    return std::move(doc_);
}

void Generation::prepareBands() {
    for (const auto& band : report_.bands()) {
        std::vector<PreparedControl>& controls = prepared_[band.get()];
        for (const Control* control : band->paintOrder()) {
            PreparedControl p;
            p.control = control;
            p.font = measurer_.fontId(control->effectiveFont());
            if (control->kind() == ControlKind::TQRDBText) {
                p.rows = control->dataSetName.isEmpty() ? bandDataSet(*band)
                                                        : report_.dataSet(control->dataSetName);
                if (p.rows) p.field = p.rows->fieldIndex(control->field);
            } else if (control->kind() == ControlKind::TQRText || control->kind() == ControlKind::TQRRichText) {
                for (const TextPart& part : control->textParts) {
                    p.parts.push_back(part.kind == TextPart::Field
                                          ? fieldRef(*band, part.dataSet, part.text, control->name())
                                          : FieldRef{});
                    if (part.kind == TextPart::Parameter) requireParameter(part.text, control->name());
                    p.pageCount |= part.kind == TextPart::PageCount;
                }
            } else if (control->kind() == ControlKind::TQRImage && !control->picture.isNull()) {
                p.picture = int(doc_.pictures.size());
                doc_.pictures.push_back(control->picture);
            }
            controls.push_back(std::move(p));
        }
        std::vector<FieldRef>& conditions = conditions_[band.get()];
        for (const PrintCondition& c : band->suppressIf) {
            if (c.field.isEmpty()) requireParameter(c.parameter, band->name());
            conditions.push_back(c.field.isEmpty() ? FieldRef{} : fieldRef(*band, c.dataSet, c.field, band->name()));
        }
        if (band->kind() == BandKind::PageFooter) footers_.push_back(band.get());
        if (band->kind() == BandKind::GroupHeader && !band->groupBy.isEmpty()) {
            if (!master_)
                throw Error(QStringLiteral("报表 %1 的分组带 %2 需要主数据集").arg(bounded(report_.name()), bounded(band->name())));
            Group group;
            group.band = band.get();
            group.field = master_->fieldIndex(band->groupBy);
            if (group.field < 0)
                throw Error(QStringLiteral("报表 %1 的分组带 %2 的字段 %3 不在主数据集 %4 中")
                                .arg(bounded(report_.name()), bounded(band->name()), bounded(band->groupBy),
                                     bounded(report_.masterDataSetName)));
            groups_.push_back(group);
        }
    }
}

FieldRef Generation::fieldRef(const Band& band, const QString& dataSet, const QString& field,
                                          const QString& user) const {
    FieldRef ref;
    if (dataSet.isEmpty()) {
        ref.rows = bandDataSet(band);
    } else {
        ref.rows = report_.dataSet(dataSet);
        if (!ref.rows)
            throw Error(QStringLiteral("报表 %1 的 %2 读取的数据集 %3 没有连接到数据")
                            .arg(bounded(report_.name()), bounded(user), bounded(dataSet)));
    }
    // A misspelt name would silently blank a text or suppress every row: the template is wrong.
    // (A TQRDBText whose field is missing prints nothing, as the built-in list's data fields do.)
    const QString setName = !dataSet.isEmpty() ? dataSet
                            : band.kind() == BandKind::SubDetail ? band.dataSetName
                                                                 : report_.masterDataSetName;
    if (!ref.rows)
        throw Error(QStringLiteral("报表 %1 的 %2 读取字段 %3,但带 %4 没有数据集")
                        .arg(bounded(report_.name()), bounded(user), bounded(field), bounded(band.name())));
    ref.field = ref.rows->fieldIndex(field);
    if (ref.field < 0)
        throw Error(QStringLiteral("报表 %1 的 %2 读取的字段 %3 不在数据集 %4 中")
                        .arg(bounded(report_.name()), bounded(user), bounded(field), bounded(setName)));
    return ref;
}

void Generation::requireParameter(const QString& name, const QString& user) const {
    if (!report_.parameters.contains(name))
        throw Error(QStringLiteral("报表 %1 的 %2 读取的参数 %3 不存在").arg(bounded(report_.name()), bounded(user), bounded(name)));
}

void Generation::startPage() {
    doc_.pages.emplace_back();
    doc_.pages.back().items.reserve(doc_.pages.size() > 1 ? doc_.pages[doc_.pages.size() - 2].items.size()
                                                          : 64);
    y_ = report_.page.topMargin;
    pageSpill_.clear();
    const int number = doc_.pageCount();
    if (options_.onPage) options_.onPage(number);
    if (options_.onLaidOut) options_.onLaidOut(doc_);
    if (number == 1 && !report_.firstPageHeader) {
        pageTop_ = y_;
        return;
    }
    for (const auto& band : report_.bands())
        if (band->kind() == BandKind::PageHeader) printBand(*band);
    pageTop_ = y_;
}

void Generation::detailPass() {
    for (const auto& band : report_.bands())
        if (band->kind() == BandKind::Detail) printBand(*band);
    for (const auto& band : report_.bands())
        if (band->kind() == BandKind::SubDetail && band->runs == SubDetailRuns::EveryRow &&
            (band->masterName.isEmpty() || band->masterName == report_.name()))
            runSubDetail(*band);
}

// Once, after the last master row's pass: the sub-details that run only there, then the summary.
void Generation::afterLastRow() {
    for (const auto& band : report_.bands())
        if (band->kind() == BandKind::SubDetail && band->runs == SubDetailRuns::AfterLastRow &&
            (band->masterName.isEmpty() || band->masterName == report_.name()))
            runSubDetail(*band);
    for (const auto& band : report_.bands())
        if (band->kind() == BandKind::Summary) printBand(*band);
}

// Before a master row: the headers of the groups whose value changes here, from the outermost
// that changes inwards; each is kept on the page with the headers and the detail that follow.
void Generation::printGroupHeaders() {
    size_t changed = groups_.size();
    std::vector<QString> values(groups_.size());
    for (size_t level = 0; level < groups_.size(); ++level) {
        values[level] = fieldText(master_, groups_[level].field, {});
        if (changed == groups_.size() && (groups_[level].entry < 0 || values[level] != groups_[level].value))
            changed = level;
    }
    int detailHeight = 0;
    for (const auto& band : report_.bands())
        if (band->kind() == BandKind::Detail && band->enabled) detailHeight += band->height;
    for (size_t level = changed; level < groups_.size(); ++level) {
        Group& group = groups_[level];
        group.value = values[level];
        int keepWith = detailHeight;
        for (size_t inner = level + 1; inner < groups_.size(); ++inner)
            if (groups_[inner].band->enabled) keepWith += groups_[inner].band->height;
        printBand(*group.band, 0, keepWith);
        group.entry = int(doc_.groups.size());
        doc_.groups.push_back({int(level), group.band->name(), group.value, doc_.pageCount(), row_, row_});
    }
    for (const Group& group : groups_) doc_.groups[size_t(group.entry)].lastRow = row_;
}

void Generation::runSubDetail(Band& subDetail) {
    // A switched-off sub-detail takes its header and rows with it.
    if (!subDetail.enabled) {
        if (subDetail.afterPrint) subDetail.afterPrint(subDetail, false);
        return;
    }
    data::DataSet* rows = bandDataSet(subDetail);
    if (rows) rows->first();
    if (!subDetail.linkField.isEmpty() && rows) {
        auto [it, fresh] = linked_.try_emplace(&subDetail);
        Linked& linked = it->second;
        if (fresh) {
            const int field = rows->fieldIndex(subDetail.linkField);
            linked.masterField = master_ ? master_->fieldIndex(subDetail.masterField) : -1;
            if (field < 0 || linked.masterField < 0)
                throw Error(QStringLiteral("报表 %1 的子明细带 %2 的连接字段 %3 / %4 不在数据集中")
                                .arg(bounded(report_.name()), bounded(subDetail.name()), bounded(subDetail.linkField),
                                     bounded(subDetail.masterField)));
            for (; !rows->eof(); rows->next()) linked.keys.push_back(fieldText(rows, field, {}));
            rows->first();
        }
        // An empty key links to nothing; without a master row there is none either.
        const QString key = row_ < 0 ? QString() : fieldText(master_, linked.masterField, {});
        bool any = false;
        for (const QString& k : linked.keys) any |= !key.isEmpty() && k == key;
        if (!any && !subDetail.printIfEmpty) return;
        if (Band* header = subDetail.headerBand()) printBand(*header);
        for (size_t i = 0; !rows->eof(); ++i, rows->next())
            if (any && i < linked.keys.size() && linked.keys[i] == key) printBand(subDetail);
        // The one empty row stands on no row, so its fields print nothing.
        if (!any) printBand(subDetail);
        return;
    }
    const bool empty = !rows || rows->eof();
    if (empty && !subDetail.printIfEmpty) return;
    if (Band* header = subDetail.headerBand()) printBand(*header);
    if (empty) {
        printBand(subDetail);
        return;
    }
    while (!rows->eof()) {
        printBand(subDetail);
        rows->next();
    }
}

void Generation::printBand(Band& band, int depth, int keepWith) {
    if (depth > kMaxBandDepth)
        throw Error(QStringLiteral("报表 %1 的子带链过长或成环(在 %2 处)").arg(report_.name(), band.name()));
    if (!band.enabled) {
        if (band.afterPrint) band.afterPrint(band, false);
    } else {
        // A suppressed band is treated as one its before-print handler cancelled.
        bool print = band.suppressIf.empty() || !suppressed(band);
        if (print && band.beforePrint) band.beforePrint(band, print);
        if (print) {
            if (band.kind() != BandKind::PageHeader && band.kind() != BandKind::PageFooter)
                ensureRoom(band, keepWith);
            place(band);
        }
        if (band.afterPrint) band.afterPrint(band, print);
    }
    if (Band* child = band.childBand()) printBand(*child, depth + 1);
}

bool Generation::suppressed(const Band& band) const {
    const std::vector<FieldRef>& refs = conditions_.at(&band);
    for (size_t i = 0; i < band.suppressIf.size(); ++i) {
        const PrintCondition& c = band.suppressIf[i];
        if (c.field.isEmpty()) {
            const QVariant value = report_.parameters.value(c.parameter);
            if (c.holds(value, valueKind(value))) return true;
        } else {
            const FieldRef& ref = refs[i];
            const bool known = ref.rows && ref.field >= 0;
            if (c.holds(known ? ref.rows->fieldValue(ref.field) : QVariant(),
                        known ? ref.rows->fieldKind(ref.field) : data::FieldKind::Other))
                return true;
        }
    }
    return false;
}

int Generation::footerHeight() const {
    int height = 0;
    for (const Band* footer : footers_)
        if (footer->enabled) height += footer->height;
    return height;
}

// The page footers go at the bottom of the page's printable area, whatever the body left free.
void Generation::finishPage() {
    if (footers_.empty() || doc_.pages.empty()) return;
    y_ = report_.page.paperLength - report_.page.bottomMargin - footerHeight();
    for (Band* footer : footers_) printBand(*footer);
}

void Generation::ensureRoom(const Band& band, int keepWith) {
    const int footers = footers_.empty() ? 0 : footerHeight();
    int needed = band.height + keepWith;
    int steps = 0;
    for (const Band* link = band.linkBand(); link && link != &band && steps < kMaxBandDepth;
         link = link->linkBand(), ++steps)
        if (link->enabled) needed += link->height;
    const int bottom = report_.page.paperLength - report_.page.bottomMargin - footers;
    // A chain that cannot fit below the page headers cannot be kept together: the band alone decides.
    const int room = bottom - pageTop_;
    if (needed > room) needed = band.height;
    if (bottom - y_ >= needed) return;
    // A band that does not fit on a fresh page never will: it would be cut at the bottom (or print
    // off the paper) on every page it tried.
    auto nowhere = [&](int left) {
        return Error(QStringLiteral("报表 %1 的带 %2 高 %3(0.1 毫米),页眉和页脚之间只有 %4:该带无处可放")
                         .arg(bounded(report_.name()), bounded(band.name()))
                         .arg(band.height)
                         .arg(std::max(left, 0)));
    };
    if (band.height > room) throw nowhere(room);
    finishPage();
    startPage();
    // The new page's headers may be taller (a handler can switch them).
    const int left = report_.page.paperLength - report_.page.bottomMargin - footerHeight() - y_;
    if (band.height > left) throw nowhere(left);
}

void Generation::place(Band& band) {
    Page& page = doc_.pages.back();
    const int top = y_;
    page.bands.push_back({band.name(), top, band.height});
    bandPainted_.clear();
    bandBottom_ = float(top + band.height);
    const float left = float(report_.page.leftMargin);
    const float width = float(report_.page.printableWidth());
    const QRectF box(left, top, width, band.height);
    if (coversPainted(box))
        add({ItemKind::Fill, false, left, float(top), width, float(band.height), -1, {}, band.name()});
    for (PreparedControl& p : prepared_[&band]) placeControl(p, band, top);
    // The frame goes on top, so the grid stays closed over any box.
    const float h = float(band.height);
    if (band.frame & FrameTop)
        add({ItemKind::Fill, true, left, float(top), width, kFrameWidth, -1, {}, band.name()});
    if (band.frame & FrameBottom)
        add({ItemKind::Fill, true, left, float(top) + h - kFrameWidth, width, kFrameWidth, -1, {}, band.name()});
    if (band.frame & FrameLeft)
        add({ItemKind::Fill, true, left, float(top), kFrameWidth, h, -1, {}, band.name()});
    if (band.frame & FrameRight)
        add({ItemKind::Fill, true, left + width - kFrameWidth, float(top), kFrameWidth, h, -1, {}, band.name()});
    for (const QRectF& r : bandPainted_)
        if (r.bottom() > bandBottom_ + 0.01f) pageSpill_.push_back(r);
    y_ = top + band.height;
}

void Generation::add(Item item) {
    bandPainted_.emplace_back(item.x, item.y, item.w, item.h);
    doc_.pages.back().items.push_back(std::move(item));
}

bool Generation::coversPainted(const QRectF& rect) const {
    auto overlaps = [&](const QRectF& r) {
        constexpr double e = 0.01;  // boxes that merely touch do not cover each other
        return r.left() + e < rect.right() && rect.left() + e < r.right() && r.top() + e < rect.bottom() &&
               rect.top() + e < r.bottom();
    };
    for (const QRectF& r : bandPainted_)
        if (overlaps(r)) return true;
    for (const QRectF& r : pageSpill_)
        if (overlaps(r)) return true;
    return false;
}

data::DataSet* Generation::bandDataSet(const Band& band) const {
    if (band.kind() == BandKind::SubDetail) {
        if (band.dataSetName.isEmpty()) return nullptr;
        data::DataSet* rows = report_.dataSet(band.dataSetName);
        if (!rows)
            throw Error(QStringLiteral("报表 %1 的子明细带 %2 的数据集 %3 没有连接到数据")
                            .arg(report_.name(), band.name(), band.dataSetName));
        return rows;
    }
    return master_;
}

void Generation::placeControl(PreparedControl& prepared, const Band&, int bandTop) {
    const Control& control = *prepared.control;
    const float y = float(bandTop + control.y);
    if (control.kind() == ControlKind::TQRShape || control.kind() == ControlKind::TQRImage) {
        const float x = float(report_.page.leftMargin + control.x);
        const float w = float(control.width), h = float(control.height);
        if (control.kind() == ControlKind::TQRShape)
            placeShape(control, x, y, w, h);
        else
            placePicture(prepared, x, y, w, h);
        return;
    }
    if (prepared.pageCount) {
        // Placed with a stand-in as wide as any count, finished when the count is known.
        PendingCount pending;
        measurer_.controlText(prepared, doc_.pageCount(), &pending.pieces);
        const PlacedText placed = measurer_.layoutText(prepared, pending.pieces.join(QStringLiteral("0000000")), y);
        const float x0 = float(report_.page.leftMargin + control.x);
        pending.cover = coversPainted(QRectF(placed.x, placed.y, placed.w, placed.h)) ||
                        coversPainted(QRectF(x0, y, float(control.width), placed.h));
        pending.page = doc_.pages.size() - 1;
        pending.firstItem = doc_.pages.back().items.size();
        pending.prepared = &prepared;
        pending.y = y;
        std::vector<Item> items;
        TextMeasurer::textItems(control, placed, pending.cover, items);
        pending.items = items.size();
        for (Item& item : items) add(std::move(item));
        pendingCounts_.push_back(std::move(pending));
        return;
    }
    const PlacedText placed = measurer_.layoutText(prepared, measurer_.controlText(prepared, doc_.pageCount()), y);
    const float x = placed.x, w = placed.w, h = placed.h;
    const QString& name = control.name();
    if (coversPainted(QRectF(x, y, w, h))) add({ItemKind::Fill, false, x, y, w, h, -1, {}, name});
    if (placed.run && !placed.run->lines.empty()) add({ItemKind::Text, false, x, y, w, h, -1, placed.run, name});
    if (control.frame & FrameTop) add({ItemKind::Fill, true, x, y, w, kFrameWidth, -1, {}, name});
    if (control.frame & FrameBottom) add({ItemKind::Fill, true, x, y + h - kFrameWidth, w, kFrameWidth, -1, {}, name});
    if (control.frame & FrameLeft) add({ItemKind::Fill, true, x, y, kFrameWidth, h, -1, {}, name});
    if (control.frame & FrameRight) add({ItemKind::Fill, true, x + w - kFrameWidth, y, kFrameWidth, h, -1, {}, name});
}

// Every text that shows the page count gets the real count, measured and aligned afresh.
void Generation::finishPageCounts() {
    const QString count = QString::number(doc_.pageCount());
    for (auto it = pendingCounts_.rbegin(); it != pendingCounts_.rend(); ++it) {
        const PendingCount& pending = *it;
        if (pending.page >= doc_.pages.size()) continue;
        std::vector<Item> items;
        TextMeasurer::textItems(*pending.prepared->control,
                                measurer_.layoutText(*pending.prepared, pending.pieces.join(count), pending.y),
                                pending.cover, items);
        std::vector<Item>& page = doc_.pages[pending.page].items;
        const auto first = page.begin() + std::ptrdiff_t(pending.firstItem);
        page.erase(first, first + std::ptrdiff_t(pending.items));
        page.insert(page.begin() + std::ptrdiff_t(pending.firstItem), items.begin(), items.end());
    }
    pendingCounts_.clear();
}

void Generation::placeShape(const Control& control, float x, float y, float w, float h) {
    const QString& name = control.name();
    const float pen = float(control.penWidth * 254.0 / 72.0);
    switch (control.shape) {
        case ShapeKind::qrsHorLine:
            if (pen <= 0)
                add({ItemKind::Rule, true, x, y, w, h, -1, {}, name});
            else
                add({ItemKind::Fill, true, x, y + (h - pen) / 2, w, pen, -1, {}, name});
            break;
        case ShapeKind::qrsVertLine:
            add({ItemKind::Fill, true, x + (w - pen) / 2, y, pen, h, -1, {}, name});
            break;
        case ShapeKind::qrsRectangle:
            add({ItemKind::Fill, true, x, y, w, pen, -1, {}, name});
            add({ItemKind::Fill, true, x, y + h - pen, w, pen, -1, {}, name});
            add({ItemKind::Fill, true, x, y, pen, h, -1, {}, name});
            add({ItemKind::Fill, true, x + w - pen, y, pen, h, -1, {}, name});
            break;
    }
}

void Generation::placePicture(const PreparedControl& prepared, float x, float y, float w, float h) {
    const Control& control = *prepared.control;
    if (prepared.picture >= 0) {
        const QImage& image = doc_.pictures[size_t(prepared.picture)];
        float dx = x, dy = y, dw = w, dh = h;
        if (control.fit == PictureFit::Proportional && image.width() > 0 && image.height() > 0) {
            const float scale = std::min(w / float(image.width()), h / float(image.height()));
            dw = float(image.width()) * scale;
            dh = float(image.height()) * scale;
            dx = x + (w - dw) / 2;
            dy = y + (h - dh) / 2;
        }
        add({ItemKind::Picture, false, dx, dy, dw, dh, prepared.picture, {}, control.name()});
    }
    const QString& name = control.name();
    if (control.frame & FrameTop) add({ItemKind::Fill, true, x, y, w, kFrameWidth, -1, {}, name});
    if (control.frame & FrameBottom) add({ItemKind::Fill, true, x, y + h - kFrameWidth, w, kFrameWidth, -1, {}, name});
    if (control.frame & FrameLeft) add({ItemKind::Fill, true, x, y, kFrameWidth, h, -1, {}, name});
    if (control.frame & FrameRight) add({ItemKind::Fill, true, x + w - kFrameWidth, y, kFrameWidth, h, -1, {}, name});
}

Document generate(Report& report, const QPaintDevice& device, const GenerateOptions& options) {
    const TracePhase phase("layout");
    Generation generation(report, device, options);
    Document document = generation.run();
    if (CallTrace* trace = CallTrace::current()) trace->setPages(document.pageCount());
    return document;
}

}  // namespace ostrivan::engine
