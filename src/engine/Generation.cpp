// SPDX-License-Identifier: Apache-2.0
#include "engine/Generation.h"

#include <QHash>
#include <QPaintDevice>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/BoundedText.h"
#include "app/CallTrace.h"
#include "app/Error.h"
#include "app/QtKeyHash.h"
#include "data/DataSet.h"
#include "engine/Barcode.h"
#include "engine/FieldText.h"
#include "engine/GenerationError.h"
#include "engine/PictureFile.h"
#include "engine/Report.h"
#include "engine/ReportValues.h"
#include "engine/TextMeasurer.h"

namespace ostrivan::engine {

namespace {

constexpr int kMaxBandDepth = 32;
constexpr QRgb kBlack = 0xff000000;

// Whether an expression reads the page it lands on: its number, the page count or a page total.
bool readsPage(const ExprNode& node, const Report& report) {
    if (node.kind == ExprNode::SpecialValue &&
        (node.special == Special::PageNumber || node.special == Special::PageCount))
        return true;
    if (node.kind == ExprNode::Total) {
        const ReportTotal* total = report.total(node.name);
        if (total && total->over == ReportTotal::EachPage) return true;
    }
    for (const auto& arg : node.args)
        if (arg && readsPage(*arg, report)) return true;
    return false;
}

bool readsPage(const Control& control) {
    const Report& report = control.band().report();
    auto reads = [&](const std::shared_ptr<Expression>& e) { return e && e->root && readsPage(*e->root, report); };
    if (reads(control.printIf)) return true;
    for (const ControlStyle& style : control.styles)
        if (reads(style.condition)) return true;
    for (const TextPart& part : control.textParts)
        if (part.kind == TextPart::PageNumber || part.kind == TextPart::PageCount ||
            (part.kind == TextPart::Computed && reads(part.expression)))
            return true;
    return false;
}

// One pass over the data that lays out every page of a report; paints nothing.
class Generation {
public:
    // `pageCount`: the number of pages an earlier pass found, for expressions that read it.
    // `countKnown`: an earlier pass gave the page count; such pages are handed out only at the end.
    Generation(Report& report, const QPaintDevice& device, const GenerateOptions& options, int pageCount = 0,
               bool countKnown = false);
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
        std::vector<Band*> footers;  // its group footers, in layout order
    };
    // A text showing the page count, placed with a stand-in and finished once the count is known.
    struct PendingCount {
        size_t page = 0, firstItem = 0, items = 0;
        PreparedControl* prepared = nullptr;
        int frame = 0;
        QRgb color = 0;
        QRgb background = 0;
        QStringList pieces;  // the text around each {@PageCount}
        float y = 0;
        float dx = 0;  // its column's offset
        bool cover = false;
    };
    // A control of a band whose height follows its texts: where it stands in the band as it
    // prints (tenths of a mm from the band's top), with its text laid out there.
    struct FlexControl {
        PreparedControl* prepared = nullptr;  // the control's, or its styled font's
        bool shown = false;
        bool pending = false;  // shows the page count: finished at the end
        int frame = 0;
        QRgb color = 0;
        float top = 0, height = 0;
        PlacedText placed;
        QStringList pieces;  // pending: the text around each {@PageCount}
    };
    struct FlexBand {
        int height = 0;
        std::vector<FlexControl> controls;
        std::vector<Item> items;      // laid out already (a subreport's), in band coordinates
        std::vector<Symbol> symbols;  // the codes its items show, with their bars
        std::vector<SymbolBar> symbolBars;
    };
    // The part of a band placed on this page: items laid out at band coordinates [top, bottom)
    // are moved by dy onto the page and cut to the part.
    struct Slice {
        bool active = false;
        float top = 0, bottom = 0, dy = 0;
    };
    void startPage();
    void finishPage();
    int bodyBottom() const;
    // Columns: a section of them starts where a band that prints in columns follows a full-width
    // one, and ends (below its lowest column) at the next full-width band.
    void enterColumns();
    void leaveColumns();
    bool nextColumn();
    void nextCell();
    void setColumn(int column);
    // The next column, or the next page; the band continues in its columns there.
    void moveOn(const Band& band);
    int bandWidth(const Band& band) const;
    // A crosstab: its heading line and rows, down the pages, then its next columns on the next.
    void printCrosstab(Band& band);
    struct CrosstabBox {
        int x = 0, width = 0;
        QStringList lines;
        Alignment alignment = Alignment::Left;
    };
    void placeCrosstabLine(const Band& band, int font, const std::vector<CrosstabBox>& boxes, int lines);
    bool flexible(const Band& band) const;
    void placeFlexible(Band& band, int keepWith);
    void placeLaid(Band& band, FlexBand laid, int keepWith);
    // A subreport: its layout over its rows linked to this master row, laid out by a generation
    // of its own on a page as wide as the band and placed as a band of that height.
    void printSubreport(Band& band, int keepWith);
    void takeItems(const Generation& inner, const Document& from, FlexBand& laid);
    FlexBand layOutFlexible(Band& band);
    int cutPoint(const FlexBand& laid, int from, int limit) const;
    void emitSlice(Band& band, const FlexBand& laid, int from, int to);
    void emitFlexControl(const FlexControl& fc);
    bool clipToSlice(Item& item) const;
    PreparedControl& styled(PreparedControl& base, int& frame, QRgb& color);
    int footerHeight() const;
    void detailPass();
    void afterLastRow();
    void printGroupHeaders();
    void closeGroups(size_t fromLevel);
    size_t changedLevel(int row, int next) const;
    void readAhead(const std::vector<int>& rows);
    int rowHeight();
    int groupHeight(size_t level, size_t from) const;
    bool shows(const Band& band) const;
    void runSubDetail(Band& subDetail);
    void printBand(Band& band, int depth = 0, int keepWith = 0);
    bool suppressed(const Band& band) const;
    void ensureRoom(const Band& band, int keepWith);
    void place(Band& band);
    void placeControl(PreparedControl& prepared, const Band& band, int bandTop);
    void placeShape(const Control& control, float x, float y, float w, float h);
    void placePicture(PreparedControl& prepared, float x, float y, float w, float h);
    int fieldPicture(const PreparedControl& prepared);
    void placeBarcode(PreparedControl& prepared, float x, float y, float w, float h);
    void finishPageCounts();
    bool add(Item item);
    void addBackground(Item item);
    bool coversPainted(const QRectF& rect) const;
    data::DataSet* bandDataSet(const Band& band) const;
    FieldRef fieldRef(const Band& band, const QString& dataSet, const QString& field, const QString& user) const;
    void requireParameter(const QString& name, const QString& user) const;

    // Paint order and font of each band's controls, taken once at the start of a generation,
    // with the fields their texts, conditions and groups read.
    void prepareBands();
    // The values of a text's {=expression} parts, before its text is made.
    void computeParts(PreparedControl& prepared) const;
    // A styled control's font, and its text run in another colour; its items with a style's frame.
    PreparedControl& styledFont(PreparedControl& prepared, int font);
    std::shared_ptr<const TextRun> coloured(const std::shared_ptr<const TextRun>& run, QRgb color);
    void styledItems(const Control& control, const PlacedText& placed, bool cover, int frame, QRgb color,
                     std::vector<Item>& out, QRgb background = 0);
    // A text control's background colour where it prints now (0: none); a band's.
    QRgb backgroundOf(const Control& control) const;
    QRgb backgroundOf(const Band& band) const;

    Report& report_;
    std::unordered_map<const Band*, std::vector<PreparedControl>> prepared_;
    std::unordered_map<const Band*, std::vector<FieldRef>> conditions_;  // one per suppressIf entry
    std::unordered_map<const Band*, Linked> linked_;
    std::vector<Group> groups_;
    size_t open_ = 0;         // group levels open now (their header printed, their footer not yet)
    bool repeating_ = false;  // printing the repeated group headers of a new page
    std::vector<int> visit_;  // the master rows to print, in order
    size_t at_ = 0;           // the row of visit_ being printed
    std::vector<std::vector<QString>> groupValues_;  // per visited row, per level: the grouping text
    std::vector<int> rowHeights_;                    // per visited row: what its pass takes (kept groups)
    ReportValues values_;
    std::unordered_map<const PreparedControl*, std::unordered_map<int, std::unique_ptr<PreparedControl>>> styled_;
    std::unordered_map<const TextRun*, std::pair<std::shared_ptr<const TextRun>, std::shared_ptr<const TextRun>>>
        colouredRuns_;
    std::vector<Band*> footers_;  // page footers, placed at the bottom as each page ends
    std::unordered_set<const Band*> flexible_;      // bands with controls that grow or shrink
    std::unordered_set<const Band*> pageDependent_;  // bands whose texts read page numbers or totals
    Slice slice_;
    bool section_ = false;  // printing in columns
    int column_ = 0;
    int sectionTop_ = 0, sectionBottom_ = 0;  // where the columns start, and the lowest they reach
    int lineTop_ = 0;                         // across: where the current line of cells starts
    bool cellUsed_ = false;                   // across: the current cell has a row
    float dx_ = 0;                            // the current column's offset from the left margin
    std::vector<PendingCount> pendingCounts_;
    // Pictures from fields, by control (each keeps its box's size) and their bytes or path. (Not
    // QHash: app/QtKeyHash.h.)
    std::unordered_map<std::pair<const Control*, QByteArray>, int, QtKeyHash> fieldPictures_;
    int row_ = -1;         // the master row being printed (0-based), -1 for none
    const GenerateOptions& options_;
    const QPaintDevice& device_;
    std::unordered_map<const Band*, std::vector<QStringList>> subKeys_;  // a subreport's rows' link values
    bool countKnown_ = false;
    bool streaming_ = false;  // each page goes to onPagesDone as it ends
    size_t handedOut_ = 0;    // pages given to onPagesDone so far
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

Generation::Generation(Report& report, const QPaintDevice& device, const GenerateOptions& options, int pageCount,
                       bool countKnown)
    : report_(report), values_(report), options_(options), device_(device), countKnown_(countKnown),
      measurer_(report, device, doc_.fonts) {
    values_.setPageCount(pageCount);
}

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
        values_.bind(master_, [this](const Band* band) { return bandDataSet(*band); });
        // Drill-down: the rows to print are known before the first page.
        std::vector<int> accepted;
        const bool filtered = master_ && options_.masterRowFilter;
        if (filtered) {
            for (int row = 0; !master_->eof(); ++row, master_->next())
                if (options_.masterRowFilter(row)) accepted.push_back(row);
            master_->first();
        }
        // Groups close while the master still stands on their last row: their values are read ahead.
        if (master_ && !groups_.empty()) {
            if (!filtered)
                for (int row = 0; row < master_->rowCount(); ++row) accepted.push_back(row);
            readAhead(accepted);
        }
        const bool empty = master_ && (filtered ? accepted.empty() : master_->eof());
        if (empty && !report_.printIfEmpty) {
            if (options_.onPagesDone) options_.onPagesDone(doc_, 0);
            return std::move(doc_);
        }
        // Pages are final as they end unless a text on them waits for the page count.
        streaming_ = options_.onPagesDone && !countKnown_;
        if (!options_.onPageCountFinished)
            for (const auto& [band, controls] : prepared_)
                for (const PreparedControl& p : controls) streaming_ = streaming_ && !p.pageCount;
        startPage();
        for (const auto& band : report_.bands())
            if (band->kind() == BandKind::Title) printBand(*band);
        if (!master_ || empty) {
            // Rows the filter left out must not show in the one pass over no row.
            while (master_ && !master_->eof()) master_->next();
            values_.masterMoved();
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
                values_.masterMoved();
                if (!groups_.empty()) {
                    printGroupHeaders();
                    detailPass();
                    const bool last = at_ + 1 == visit_.size();
                    closeGroups(last ? 0 : changedLevel(int(at_), int(at_ + 1)));
                    ++at_;
                } else {
                    detailPass();
                }
                // What follows the last row prints while the master still stands on it.
                if (!finished && (filtered ? next == accepted.size() : row + 1 == count)) {
                    afterLastRow();
                    finished = true;
                }
            }
            if (!finished) {
                closeGroups(0);
                afterLastRow();
            }
        }
        finishPage();
        finishPageCounts();
        if (options_.onPagesDone) options_.onPagesDone(doc_, doc_.pageCount());
    } catch (const GenerationError&) {
        finishPageCounts();
        throw;
    } catch (const Error& e) {
        finishPageCounts();
        throw GenerationError(e, std::move(doc_));
    } catch (const std::bad_alloc&) {
        // Out of memory is no fault of the report: its pages so far are not a print to send.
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
            } else if (control->kind() == ControlKind::TQRText || control->kind() == ControlKind::TQRRichText ||
                       control->kind() == ControlKind::TQRBarcode) {
                for (const TextPart& part : control->textParts) {
                    p.parts.push_back(part.kind == TextPart::Field
                                          ? fieldRef(*band, part.dataSet, part.text, control->name())
                                          : FieldRef{});
                    if (part.kind == TextPart::Parameter) requireParameter(part.text, control->name());
                    p.pageCount |= part.kind == TextPart::PageCount;
                }
            } else if (control->kind() == ControlKind::TQRImage && !control->field.isEmpty()) {
                // A picture from the data: a misspelt field would leave every row without one.
                const FieldRef ref = fieldRef(*band, control->dataSetName, control->field, control->name());
                p.rows = ref.rows;
                p.field = ref.field;
            } else if (control->kind() == ControlKind::TQRImage && !control->picture.isNull()) {
                p.picture = int(doc_.pictures.size());
                doc_.pictures.push_back(control->picture);
            }
            controls.push_back(std::move(p));
        }
        for (const Control* control : band->paintOrder()) {
            if (control->canGrow || control->canShrink) flexible_.insert(band.get());
            if (readsPage(*control)) pageDependent_.insert(band.get());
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
    for (const auto& band : report_.bands())
        if (band->kind() == BandKind::GroupFooter)
            for (Group& group : groups_)
                if (group.band == band->groupBand()) group.footers.push_back(band.get());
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
    // Room for as many items as the last page had, counted before it is handed out and freed.
    const size_t room = doc_.pages.empty() ? 64 : doc_.pages.back().items.size();
    if (streaming_ && doc_.pageCount() > 0) {
        handedOut_ = size_t(doc_.pageCount());
        options_.onPagesDone(doc_, doc_.pageCount());
    }
    doc_.pages.emplace_back();
    doc_.pages.back().items.reserve(room);
    section_ = false;
    setColumn(0);
    y_ = report_.page.topMargin;
    pageSpill_.clear();
    const int number = doc_.pageCount();
    values_.startPage(number);
    if (options_.onPage) options_.onPage(number);
    if (options_.onLaidOut) options_.onLaidOut(doc_);
    if (number != 1 || report_.firstPageHeader)
        for (const auto& band : report_.bands())
            if (band->kind() == BandKind::PageHeader) printBand(*band);
    pageTop_ = y_;
    // A page that starts inside groups shows again the headers that ask for it, outer first.
    if (repeating_) return;
    repeating_ = true;
    for (size_t level = 0; level < open_ && level < groups_.size(); ++level)
        if (groups_[level].band->repeatOnNewPage) printBand(*groups_[level].band);
    repeating_ = false;
}

void Generation::detailPass() {
    if (section_ && report_.columnsAcross && cellUsed_) nextCell();
    if (row_ >= 0) values_.countRow();
    for (const auto& band : report_.bands())
        if (band->kind() == BandKind::Detail) printBand(*band);
    values_.rowOnPage();
    for (const auto& band : report_.bands())
        if (band->kind() == BandKind::SubDetail && band->runs == SubDetailRuns::EveryRow &&
            (band->masterName.isEmpty() || band->masterName == report_.name()))
            runSubDetail(*band);
    for (const auto& band : report_.bands())
        if (band->kind() == BandKind::SubReport) printBand(*band);
}

// Once, after the last master row's pass: the sub-details that run only there, then the summary.
void Generation::afterLastRow() {
    for (const auto& band : report_.bands())
        if (band->kind() == BandKind::SubDetail && band->runs == SubDetailRuns::AfterLastRow &&
            (band->masterName.isEmpty() || band->masterName == report_.name()))
            runSubDetail(*band);
    for (const auto& band : report_.bands())
        if (band->kind() == BandKind::Summary || band->kind() == BandKind::Crosstab) printBand(*band);
}

// Before a master row: the headers of the groups whose value changes here, from the outermost
// that changes inwards; each is kept on the page with the headers and the detail that follow.
void Generation::printGroupHeaders() {
    size_t changed = groups_.size();
    const std::vector<QString>& values = groupValues_[at_];
    for (size_t level = 0; level < groups_.size(); ++level) {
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
        open_ = level;
        values_.startGroup(group.band, int(level));
        // A header ends the columns above it: the group starts below their lowest.
        if (group.band->keepTogether && group.band->enabled) leaveColumns();
        if (group.band->keepTogether && y_ > pageTop_ && group.band->enabled) {
            // The whole group on a fresh page, when it fits there but not in what is left here.
            const int bottom = report_.page.paperLength - report_.page.bottomMargin - footerHeight();
            const int height = groupHeight(level, at_);
            if (y_ + height > bottom && height <= bottom - pageTop_) {
                finishPage();
                startPage();
            }
        }
        printBand(*group.band, 0, keepWith);
        open_ = level + 1;
        group.entry = int(doc_.groups.size());
        doc_.groups.push_back({int(level), group.band->name(), group.value, doc_.pageCount(), row_, row_});
    }
    for (const Group& group : groups_) doc_.groups[size_t(group.entry)].lastRow = row_;
}

// The footers of the open groups from the innermost down to `fromLevel`, while the master stands
// on their last row.
void Generation::closeGroups(size_t fromLevel) {
    while (open_ > fromLevel) {
        const size_t level = open_ - 1;
        for (Band* footer : groups_[level].footers) printBand(*footer);
        open_ = level;
    }
}

// The outermost level whose value differs between two visited rows (the number of levels: none).
size_t Generation::changedLevel(int row, int next) const {
    for (size_t level = 0; level < groups_.size(); ++level)
        if (groupValues_[size_t(row)][level] != groupValues_[size_t(next)][level]) return level;
    return groups_.size();
}

// One walk over the rows to print before the first page: each level's value, and for groups
// kept together what each row's pass takes.
void Generation::readAhead(const std::vector<int>& rows) {
    visit_ = rows;
    bool kept = false;
    for (const Group& g : groups_) kept |= g.band->keepTogether;
    size_t next = 0;
    for (int row = 0; !master_->eof() && next < rows.size(); ++row, master_->next()) {
        if (rows[next] != row) continue;
        ++next;
        values_.masterMoved();
        std::vector<QString> values;
        for (const Group& g : groups_) values.push_back(fieldText(master_, g.field, {}));
        groupValues_.push_back(std::move(values));
        if (kept) rowHeights_.push_back(rowHeight());
    }
    master_->first();
    values_.masterMoved();
}

bool Generation::shows(const Band& band) const {
    if (!band.enabled) return false;
    if (!band.suppressIf.empty() && suppressed(band)) return false;
    return !band.printIf || values_.holds(*band.printIf);
}

// What one master row's pass takes: its detail bands with their child bands, and the sub-details
// that run every row with their headers (rows counted, conditions of the current row).
int Generation::rowHeight() {
    int height = 0;
    auto withChildren = [&](const Band& band) {
        int h = 0, depth = 0;
        for (const Band* b = &band; b && depth <= kMaxBandDepth; b = b->childBand(), ++depth)
            if (shows(*b)) h += b->height;
        return h;
    };
    for (const auto& band : report_.bands()) {
        if (band->kind() == BandKind::Detail) height += withChildren(*band);
        if (band->kind() != BandKind::SubDetail || band->runs != SubDetailRuns::EveryRow || !band->enabled) continue;
        data::DataSet* rows = bandDataSet(*band);
        int count = rows ? rows->rowCount() : 0;
        if (rows && !band->linkField.isEmpty()) {
            const int field = rows->fieldIndex(band->linkField), masterField = master_->fieldIndex(band->masterField);
            const QString key = masterField < 0 ? QString() : fieldText(master_, masterField, {});
            count = 0;
            if (field >= 0 && !key.isEmpty())
                for (rows->first(); !rows->eof(); rows->next()) count += fieldText(rows, field, {}) == key;
        }
        if (count == 0 && !band->printIfEmpty) continue;
        if (Band* header = band->headerBand()) height += withChildren(*header);
        height += std::max(count, 1) * band->height;
    }
    return height;
}

// The height of the group of `level` that starts at visited row `from`: its header, its rows with
// the inner groups' headers and footers, its footers.
int Generation::groupHeight(size_t level, size_t from) const {
    auto bandHeight = [&](const Band* band) { return shows(*band) ? band->height : 0; };
    int height = bandHeight(groups_[level].band);
    for (size_t row = from; row < visit_.size(); ++row) {
        if (row > from && changedLevel(int(row - 1), int(row)) <= level) break;
        const size_t opens = row == from ? level + 1 : changedLevel(int(row - 1), int(row));
        for (size_t inner = std::max(opens, level + 1); inner < groups_.size(); ++inner)
            height += bandHeight(groups_[inner].band);
        height += rowHeights_[row];
        const size_t closes = row + 1 == visit_.size() ? 0 : changedLevel(int(row), int(row + 1));
        for (size_t inner = groups_.size(); inner-- > std::max(closes, level + 1);)
            for (const Band* footer : groups_[inner].footers) height += bandHeight(footer);
    }
    for (const Band* footer : groups_[level].footers) height += bandHeight(footer);
    return height;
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
        bool print = (band.suppressIf.empty() || !suppressed(band)) && (!band.printIf || values_.holds(*band.printIf));
        if (print && band.beforePrint) band.beforePrint(band, print);
        if (print && report_.page.columns > 1 && band.kind() != BandKind::PageHeader &&
            band.kind() != BandKind::PageFooter) {
            if (band.inColumns())
                enterColumns();
            else
                leaveColumns();
        }
        if (print && band.kind() == BandKind::Crosstab) {
            printCrosstab(band);
        } else if (print && band.kind() == BandKind::SubReport) {
            printSubreport(band, keepWith);
        } else if (print) {
            if (flexible(band)) {
                placeFlexible(band, keepWith);
            } else {
                if (band.kind() != BandKind::PageHeader && band.kind() != BandKind::PageFooter)
                    ensureRoom(band, keepWith);
                place(band);
            }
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
    section_ = false;
    setColumn(0);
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
    // Down the columns first, each from the top of the section.
    while (section_ && nextColumn())
        if (bottom - y_ >= needed) return;
    finishPage();
    startPage();
    if (report_.page.columns > 1 && band.inColumns()) enterColumns();
    // The new page's headers may be taller (a handler can switch them).
    const int left = report_.page.paperLength - report_.page.bottomMargin - footerHeight() - y_;
    if (band.height > left) throw nowhere(left);
}

void Generation::setColumn(int column) {
    column_ = column;
    dx_ = float(column * (report_.page.columnWidth() + report_.page.columnGap));
}

void Generation::enterColumns() {
    if (section_) return;
    section_ = true;
    setColumn(0);
    sectionTop_ = sectionBottom_ = lineTop_ = y_;
    cellUsed_ = false;
}

void Generation::leaveColumns() {
    if (!section_) return;
    y_ = std::max(y_, sectionBottom_);
    section_ = false;
    setColumn(0);
}

// Down: the next column from the section's top; false after the last (and across, always).
bool Generation::nextColumn() {
    if (!section_ || report_.columnsAcross || column_ + 1 >= report_.page.columns) return false;
    setColumn(column_ + 1);
    y_ = sectionTop_;
    return true;
}

// Across: each master row takes the next cell, the next line below the lowest cell of this one.
void Generation::nextCell() {
    if (column_ + 1 < report_.page.columns) {
        setColumn(column_ + 1);
    } else {
        setColumn(0);
        lineTop_ = sectionBottom_;
    }
    y_ = lineTop_;
    cellUsed_ = false;
}

void Generation::moveOn(const Band& band) {
    if (nextColumn()) return;
    finishPage();
    startPage();
    if (report_.page.columns > 1 && band.inColumns()) enterColumns();
}

int Generation::bandWidth(const Band& band) const {
    return report_.page.columns > 1 && band.inColumns() ? report_.page.columnWidth() : report_.page.printableWidth();
}

void Generation::printCrosstab(Band& band) {
    leaveColumns();
    const CrosstabLayout& crosstab = *band.crosstab;
    data::DataSet* rows = band.dataSetName.isEmpty() ? master_ : report_.dataSet(band.dataSetName);
    if (!rows)
        throw Error(QStringLiteral("报表 %1 的交叉表带 %2 没有连接到数据(数据集 %3)")
                        .arg(bounded(report_.name()), bounded(band.name()),
                             bounded(band.dataSetName.isEmpty() ? report_.masterDataSetName : band.dataSetName)));
    const CrosstabTable table(crosstab, *rows, QStringLiteral("报表 %1 的交叉表带 %2").arg(bounded(report_.name()), bounded(band.name())));
    if (rows == master_) {
        // What follows reads the master where it stood: on the last row printed.
        master_->first();
        for (int i = 0; (row_ < 0 || i < row_) && !master_->eof(); ++i) master_->next();
        values_.masterMoved();
    }
    const int font = measurer_.fontId(band.font());
    const int figures = int(crosstab.cells.size());
    const int columns = table.columnCount() + (crosstab.totals ? 1 : 0);
    const int lines = table.rowCount() + (crosstab.totals ? 1 : 0);
    const int left = crosstab.rows.width + crosstab.titleWidth;
    const int perPage = std::max(1, (report_.page.printableWidth() - left) / crosstab.columns.width);
    const int needed = band.height * (figures + 1);
    if (needed > bodyBottom() - pageTop_)
        throw Error(QStringLiteral("报表 %1 的交叉表带 %2 的标题行和一行共高 %3(0.1 毫米),页眉和页脚之间只有 %4")
                        .arg(bounded(report_.name()), bounded(band.name()))
                        .arg(needed)
                        .arg(bodyBottom() - pageTop_));
    // The row headings' boxes of one line: the row's label (on its first line) and the figures' titles.
    auto heading = [&](const QString& label, bool titles) {
        std::vector<CrosstabBox> boxes;
        QStringList labels{label}, names;
        for (int k = 0; k < figures; ++k) {
            if (k > 0) labels << QString();
            names << (titles ? crosstab.cells[size_t(k)].title : QString());
        }
        boxes.push_back({0, crosstab.rows.width, labels, Alignment::Left});
        if (crosstab.titleWidth > 0) boxes.push_back({crosstab.rows.width, crosstab.titleWidth, names, Alignment::Left});
        return boxes;
    };
    for (int first = 0; first < columns; first += perPage) {
        const int last = std::min(columns, first + perPage);
        // Each further set of columns starts a page of its own, the row headings repeated.
        if (first > 0 && y_ > pageTop_) {
            finishPage();
            startPage();
        }
        auto header = [&] {
            std::vector<CrosstabBox> boxes = heading(crosstab.rows.title, false);
            for (CrosstabBox& box : boxes) box.lines = box.lines.mid(0, 1);
            for (int c = first; c < last; ++c)
                boxes.push_back({left + (c - first) * crosstab.columns.width, crosstab.columns.width,
                                 {c < table.columnCount() ? table.columnLabel(c) : crosstab.totalTitle}, Alignment::Center});
            placeCrosstabLine(band, font, boxes, 1);
        };
        bool headed = false;
        for (int r = 0; r < lines || !headed; ++r) {
            if (headed && bodyBottom() - y_ < band.height * figures) {
                finishPage();
                startPage();
                headed = false;
            }
            if (!headed) {
                if (bodyBottom() - y_ < needed && y_ > pageTop_) {
                    finishPage();
                    startPage();
                }
                header();
                headed = true;
            }
            if (r >= lines) break;
            std::vector<CrosstabBox> boxes = heading(r < table.rowCount() ? table.rowLabel(r) : crosstab.totalTitle, true);
            for (int c = first; c < last; ++c) {
                QStringList texts;
                for (int k = 0; k < figures; ++k) texts << table.text(r, c, k);
                boxes.push_back({left + (c - first) * crosstab.columns.width, crosstab.columns.width, texts, Alignment::Right});
            }
            placeCrosstabLine(band, font, boxes, figures);
        }
    }
}

// One line of a crosstab: its boxes' texts (one a line of figures), framed as a grid.
void Generation::placeCrosstabLine(const Band& band, int font, const std::vector<CrosstabBox>& boxes, int lines) {
    const int height = band.height * lines;
    const int top = y_;
    doc_.pages.back().bands.push_back({band.name(), top, height});
    bandPainted_.clear();
    const float x0 = float(report_.page.leftMargin);
    const float textTop = std::max(0.0f, (float(band.height) - measurer_.lineHeight(font)) / 2);
    constexpr int padding = 10;  // 1 mm inside each side of a box, less for a text that needs it
    int right = 0;
    for (const CrosstabBox& box : boxes) {
        right = std::max(right, box.x + box.width);
        for (qsizetype k = 0; k < box.lines.size(); ++k) {
            const QString& text = box.lines[k];
            if (text.isEmpty()) continue;
            std::shared_ptr<const TextRun> whole = measurer_.lineText(font, text, 1 << 20, Alignment::Left);
            const float natural = whole ? whole->width : 0.0f;
            const int inset = natural <= float(box.width - 2 * padding) ? padding : 1;
            // A figure cut short would print another number: the columns must be wide enough.
            if (box.alignment == Alignment::Right && natural > float(box.width - 2 * inset))
                throw Error(QStringLiteral("报表 %1 的交叉表带 %2 的数“%3”宽于它的栏(%4,0.1 毫米):请加宽 columns.width")
                                .arg(bounded(report_.name()), bounded(band.name()), text)
                                .arg(box.width));
            const int width = std::max(1, box.width - 2 * inset);
            std::shared_ptr<const TextRun> run = measurer_.lineText(font, text, width, box.alignment);
            if (!run || run->lines.empty()) continue;
            add({ItemKind::Text, false, x0 + float(box.x + inset), float(top) + float(k) * float(band.height) + textTop,
                 float(width), measurer_.lineHeight(font), -1, run, band.name()});
        }
        add({ItemKind::Fill, true, x0 + float(box.x), float(top), kFrameWidth, float(height), -1, {}, band.name()});
    }
    const float w = float(right);
    add({ItemKind::Fill, true, x0 + w - kFrameWidth, float(top), kFrameWidth, float(height), -1, {}, band.name()});
    add({ItemKind::Fill, true, x0, float(top), w, kFrameWidth, -1, {}, band.name()});
    add({ItemKind::Fill, true, x0, float(top + height) - kFrameWidth, w, kFrameWidth, -1, {}, band.name()});
    y_ = top + height;
}

void Generation::printSubreport(Band& band, int keepWith) {
    Report& sub = *band.subreport;
    for (const auto& [name, rows] : report_.dataSets()) sub.setDataSet(name, rows);
    sub.parameters = report_.parameters;
    // As wide as the band, long enough for any rows: the page breaks are this report's.
    sub.page.paperWidth = bandWidth(band);
    sub.page.paperLength = 1 << 28;
    sub.page.topMargin = sub.page.bottomMargin = sub.page.leftMargin = sub.page.rightMargin = 0;
    GenerateOptions options;
    QStringList wanted;
    if (!band.linkFields.empty()) {
        data::DataSet* rows = sub.dataSet(sub.masterDataSetName);
        if (!rows)
            throw Error(QStringLiteral("报表 %1 的子报表带 %2 的数据集 %3 没有连接到数据")
                            .arg(bounded(report_.name()), bounded(band.name()), bounded(sub.masterDataSetName)));
        for (const auto& [field, masterField] : band.linkFields) {
            const int index = master_ ? master_->fieldIndex(masterField) : -1;
            if (index < 0)
                throw Error(QStringLiteral("报表 %1 的子报表带 %2 连接的字段 %3 不在主数据集中")
                                .arg(bounded(report_.name()), bounded(band.name()), bounded(masterField)));
            wanted << (row_ < 0 ? QString() : fieldText(master_, index, {}));
        }
        // The link values of the subreport's rows, read once.
        auto [it, fresh] = subKeys_.try_emplace(&band);
        if (fresh) {
            std::vector<int> fields;
            for (const auto& [field, masterField] : band.linkFields) {
                fields.push_back(rows->fieldIndex(field));
                if (fields.back() < 0)
                    throw Error(QStringLiteral("报表 %1 的子报表带 %2 连接的字段 %3 不在数据集 %4 中")
                                    .arg(bounded(report_.name()), bounded(band.name()), bounded(field),
                                         bounded(sub.masterDataSetName)));
            }
            for (rows->first(); !rows->eof(); rows->next()) {
                QStringList keys;
                for (int f : fields) keys << fieldText(rows, f, {});
                it->second.push_back(keys);
            }
            rows->first();
        }
        const std::vector<QStringList>& keys = it->second;
        // An empty value links to nothing, as a linked sub-detail's does.
        const bool none = wanted.contains(QString());
        options.masterRowFilter = [&keys, &wanted, none](int row) {
            return !none && size_t(row) < keys.size() && keys[size_t(row)] == wanted;
        };
    }
    Generation inner(sub, device_, options);
    Document made;
    try {
        made = inner.run();
    } catch (const GenerationError& e) {
        throw Error(e);  // the pages that count are this report's
    }
    if (made.pages.empty()) return;
    FlexBand laid;
    laid.height = std::max(inner.y_, inner.sectionBottom_);
    takeItems(inner, made, laid);
    placeLaid(band, std::move(laid), keepWith);
}

// The items of a subreport's page into this Document: its fonts, pictures, codes and colours
// found or added here, its texts moved to this page's left margin.
void Generation::takeItems(const Generation& inner, const Document& from, FlexBand& laid) {
    std::vector<int> fonts;
    for (int i = 0; i < from.fonts.size(); ++i) fonts.push_back(measurer_.fontId(inner.measurer_.fontSpec(i)));
    const int pictures = int(doc_.pictures.size());
    doc_.pictures.insert(doc_.pictures.end(), from.pictures.begin(), from.pictures.end());
    // The codes with their bars go with the band, onto the page each lands on.
    laid.symbols = from.pages.front().symbols;
    laid.symbolBars = from.pages.front().symbolBars;
    std::unordered_map<const TextRun*, std::shared_ptr<const TextRun>> runs;
    for (Item item : from.pages.front().items) {
        item.x += float(report_.page.leftMargin);
        if (item.kind == ItemKind::Picture) item.picture += pictures;
        if (item.kind == ItemKind::Fill && !item.black && item.picture >= 0)
            item.picture = doc_.colorIndex(from.colors[size_t(item.picture)]);
        if (item.kind == ItemKind::Text && item.text && fonts[size_t(item.text->font)] != item.text->font) {
            std::shared_ptr<const TextRun>& run = runs[item.text.get()];
            if (!run) {
                auto copy = std::make_shared<TextRun>(*item.text);
                copy->font = fonts[size_t(item.text->font)];
                run = std::move(copy);
            }
            item.text = run;
        }
        laid.items.push_back(std::move(item));
    }
}

int Generation::bodyBottom() const {
    return report_.page.paperLength - report_.page.bottomMargin - (footers_.empty() ? 0 : footerHeight());
}

// Bands whose height follows their texts, and (version 2) bands too tall for any page, which
// split instead of failing.
bool Generation::flexible(const Band& band) const {
    if (flexible_.count(&band)) return true;
    if (report_.version < 2 || band.kind() == BandKind::PageHeader || band.kind() == BandKind::PageFooter) return false;
    return band.height > bodyBottom() - pageTop_;
}

// A band laid out at the height its texts take: placed whole where it fits, else moved to the
// next page, or continued there at a line boundary.
void Generation::placeFlexible(Band& band, int keepWith) {
    placeLaid(band, layOutFlexible(band), keepWith);
}

void Generation::placeLaid(Band& band, FlexBand laid, int keepWith) {
    const BandKind kind = band.kind();
    if (kind == BandKind::PageHeader || kind == BandKind::PageFooter) {
        emitSlice(band, laid, 0, laid.height);
        return;
    }
    const int page = doc_.pageCount();
    int needed = laid.height + keepWith;
    int steps = 0;
    for (const Band* link = band.linkBand(); link && link != &band && steps < kMaxBandDepth;
         link = link->linkBand(), ++steps)
        if (link->enabled) needed += link->height;
    const int fresh = bodyBottom() - pageTop_;
    if (needed > fresh) needed = laid.height;
    if (bodyBottom() - y_ < needed) {
        // A grown row continues on the next page unless it asks to be kept whole; a band taller
        // than a page always does.
        const bool splits = laid.height > fresh ||
                            ((kind == BandKind::Detail || kind == BandKind::SubDetail || kind == BandKind::Child ||
                              kind == BandKind::SubReport) &&
                             !band.keepTogether && laid.height > band.height);
        if (!splits && y_ > (section_ ? sectionTop_ : pageTop_)) moveOn(band);
    }
    if (kind == BandKind::Detail) values_.rowOnPage();
    // What it shows may depend on the page it lands on and on its row counted there.
    if (!laid.controls.empty() && pageDependent_.count(&band) && (doc_.pageCount() != page || kind == BandKind::Detail))
        laid = layOutFlexible(band);
    int from = 0;
    while (true) {
        const int room = bodyBottom() - y_;
        if (laid.height - from <= room) {
            emitSlice(band, laid, from, laid.height);
            return;
        }
        int cut = cutPoint(laid, from, from + room);
        // A line taller than all the page has: cut through it.
        if (cut <= from && y_ <= pageTop_) cut = from + room;
        if (cut <= from && y_ <= pageTop_)
            throw Error(QStringLiteral("报表 %1 的带 %2 在页眉和页脚之间无处可放(只有 %3)")
                            .arg(bounded(report_.name()), bounded(band.name()))
                            .arg(std::max(room, 0)));
        if (cut > from) emitSlice(band, laid, from, cut);
        moveOn(band);
        if (cut > from) from = cut;
    }
}

// Where each control of the band stands as it prints: a growing or shrinking text takes its
// lines' height, the controls wholly below it move by as much (by the most of those above them),
// the band changes by the most any bottom moved, and stretching controls keep their distance
// to the band's bottom.
Generation::FlexBand Generation::layOutFlexible(Band& band) {
    FlexBand laid;
    std::vector<PreparedControl>& prepared = prepared_[&band];
    laid.controls.resize(prepared.size());
    std::vector<size_t> order(prepared.size());
    for (size_t i = 0; i < prepared.size(); ++i) {
        order[i] = i;
        FlexControl& fc = laid.controls[i];
        PreparedControl& base = prepared[i];
        const Control& control = *base.control;
        fc.top = float(control.y);
        fc.height = float(control.height);
        if (control.printIf && !values_.holds(*control.printIf)) continue;
        fc.shown = true;
        fc.prepared = &styled(base, fc.frame, fc.color);
        computeParts(*fc.prepared);
        if (control.kind() == ControlKind::TQRShape || control.kind() == ControlKind::TQRImage ||
            control.kind() == ControlKind::TQRBarcode)
            continue;
        if (fc.prepared->pageCount) {
            fc.pending = true;
            measurer_.controlText(*fc.prepared, doc_.pageCount(), &fc.pieces);
            fc.placed = measurer_.layoutText(*fc.prepared, fc.pieces.join(QStringLiteral("0000000")), 0);
        } else {
            fc.placed = measurer_.layoutText(*fc.prepared, measurer_.controlText(*fc.prepared, doc_.pageCount()), 0);
        }
        if (control.canGrow || control.canShrink) fc.height = fc.placed.h;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return prepared[a].control->y < prepared[b].control->y; });
    float change = 0;
    bool any = false;
    for (size_t n = 0; n < order.size(); ++n) {
        const Control& c = *prepared[order[n]].control;
        FlexControl& fc = laid.controls[order[n]];
        bool above = false;
        float shift = 0;
        for (size_t m = 0; m < n; ++m) {
            const Control& g = *prepared[order[m]].control;
            if (g.stretch || g.y >= c.y || g.y + g.height > c.y) continue;
            const FlexControl& gc = laid.controls[order[m]];
            const float moved = gc.top + gc.height - float(g.y + g.height);
            shift = above ? std::max(shift, moved) : moved;
            above = true;
        }
        fc.top = float(c.y) + shift;
        if (c.stretch) continue;
        const float moved = fc.top + fc.height - float(c.y + c.height);
        change = any ? std::max(change, moved) : moved;
        any = true;
    }
    laid.height = std::max(0, band.height + int(std::lround(change)));
    for (size_t i = 0; i < laid.controls.size(); ++i) {
        const Control& c = *prepared[i].control;
        FlexControl& fc = laid.controls[i];
        if (c.stretch) fc.height = std::max(0.0f, float(c.y + c.height + laid.height - band.height) - fc.top);
        fc.placed.y = fc.top;
        if (c.stretch || c.canGrow || c.canShrink) fc.placed.h = fc.height;
    }
    return laid;
}

// The lowest place at or above `limit` (band coordinates) where the band can be cut with no line
// of its texts cut through; `from` or less when there is none.
int Generation::cutPoint(const FlexBand& laid, int from, int limit) const {
    // Lowered to the top of each line it would cut through; a line ending where the next begins
    // does not hold it further.
    float cut = float(limit);
    for (int pass = 0; pass < 1000; ++pass) {
        float lowered = cut;
        auto lower = [&](float boxTop, const TextRun& run) {
            const float ascent = measurer_.ascent(run.font), height = measurer_.lineHeight(run.font);
            for (const TextLine& line : run.lines) {
                const float top = boxTop + line.baseline - ascent;
                if (top < cut - 0.01f && top + height > cut + 0.01f) lowered = std::min(lowered, top);
            }
        };
        for (const FlexControl& fc : laid.controls)
            if (fc.shown && fc.placed.run) lower(fc.placed.y, *fc.placed.run);
        for (const Item& item : laid.items)
            if (item.kind == ItemKind::Text && item.text) lower(item.y, *item.text);
        if (lowered == cut || lowered <= float(from)) return int(std::floor(lowered));
        cut = lowered;
    }
    return int(std::floor(cut));
}

// Places [from, to) of a laid-out band at the current position.
void Generation::emitSlice(Band& band, const FlexBand& laid, int from, int to) {
    Page& page = doc_.pages.back();
    const int top = y_, height = to - from;
    page.bands.push_back({band.name(), top, height});
    bandPainted_.clear();
    bandBottom_ = float(top + height);
    slice_ = {true, float(from), float(to), float(top - from)};
    const float left = float(report_.page.leftMargin);
    const float width = float(bandWidth(band));
    if (const QRgb background = backgroundOf(band))
        addBackground({ItemKind::Fill, false, left, 0, width, float(laid.height), doc_.colorIndex(background), {}, band.name()});
    else if (coversPainted(QRectF(left, top, width, height)))
        add({ItemKind::Fill, false, left, 0, width, float(laid.height), -1, {}, band.name()});
    for (const FlexControl& fc : laid.controls) emitFlexControl(fc);
    for (Item item : laid.items) {
        if (item.kind == ItemKind::Symbol) {
            // The code onto this page, with its bars.
            const Symbol& symbol = laid.symbols[size_t(item.picture)];
            Page& onto = doc_.pages.back();
            Symbol copy = symbol;
            copy.first = std::uint32_t(onto.symbolBars.size());
            const auto bars = laid.symbolBars.begin() + std::ptrdiff_t(symbol.first);
            onto.symbolBars.insert(onto.symbolBars.end(), bars, bars + std::ptrdiff_t(symbol.count));
            item.picture = int(onto.symbols.size());
            onto.symbols.push_back(copy);
        }
        add(std::move(item));
    }
    const float h = float(laid.height);
    if (band.frame & FrameTop) add({ItemKind::Fill, true, left, 0, width, kFrameWidth, -1, {}, band.name()});
    if (band.frame & FrameBottom)
        add({ItemKind::Fill, true, left, h - kFrameWidth, width, kFrameWidth, -1, {}, band.name()});
    if (band.frame & FrameLeft) add({ItemKind::Fill, true, left, 0, kFrameWidth, h, -1, {}, band.name()});
    if (band.frame & FrameRight)
        add({ItemKind::Fill, true, left + width - kFrameWidth, 0, kFrameWidth, h, -1, {}, band.name()});
    slice_.active = false;
    for (const QRectF& r : bandPainted_)
        if (r.bottom() > bandBottom_ + 0.01f) pageSpill_.push_back(r);
    y_ = top + height;
    if (section_) {
        sectionBottom_ = std::max(sectionBottom_, y_);
        cellUsed_ = true;
    }
}

void Generation::emitFlexControl(const FlexControl& fc) {
    if (!fc.shown) return;
    const Control& control = *fc.prepared->control;
    const float x = float(report_.page.leftMargin + control.x), w = float(control.width);
    if (control.kind() == ControlKind::TQRShape) return placeShape(control, x, fc.top, w, fc.height);
    if (control.kind() == ControlKind::TQRImage) return placePicture(*fc.prepared, x, fc.top, w, fc.height);
    if (control.kind() == ControlKind::TQRBarcode) return placeBarcode(*fc.prepared, x, fc.top, w, fc.height);
    const PlacedText& placed = fc.placed;
    const bool cover = coversPainted(QRectF(placed.x, placed.y + slice_.dy, placed.w, placed.h));
    std::vector<Item> items;
    const QRgb background = backgroundOf(control);
    styledItems(control, placed, cover, fc.frame, fc.color, items, background);
    if (!fc.pending) {
        for (Item& item : items) add(std::move(item));
        return;
    }
    // Finished with the real count on the part of the band its box starts in.
    if (placed.y < slice_.top || placed.y >= slice_.bottom) return;
    PendingCount pending;
    pending.page = size_t(doc_.pageCount() - 1);
    pending.firstItem = doc_.pages.back().items.size();
    pending.prepared = fc.prepared;
    pending.frame = fc.frame;
    pending.color = fc.color;
    pending.background = background;
    pending.pieces = fc.pieces;
    pending.y = placed.y + slice_.dy;
    pending.dx = dx_;
    pending.cover = cover;
    for (Item& item : items) pending.items += add(std::move(item)) ? 1u : 0u;
    pendingCounts_.push_back(std::move(pending));
}

// Moves an item laid out in band coordinates onto the page, cut to the slice being placed;
// false when nothing of it is on this part. A text keeps the lines whose box starts here.
bool Generation::clipToSlice(Item& item) const {
    const float top = item.y, bottom = item.y + item.h;
    switch (item.kind) {
        case ItemKind::Rule: {
            const float middle = top + item.h / 2;
            if (middle < slice_.top || middle >= slice_.bottom) return false;
            break;
        }
        case ItemKind::Picture:
        case ItemKind::Symbol:  // a code, like a picture, is never cut: it goes where its top is
            if (top < slice_.top || top >= slice_.bottom) return false;
            break;
        case ItemKind::Fill: {
            const float t = std::max(top, slice_.top), b = std::min(bottom, slice_.bottom);
            if (b - t <= 0.001f) return false;
            item.y = t;
            item.h = b - t;
            break;
        }
        case ItemKind::Text: {
            const TextRun& run = *item.text;
            const float ascent = measurer_.ascent(run.font);
            auto inSlice = [&](const TextLine& line) {
                const float lineTop = top + line.baseline - ascent;
                return lineTop >= slice_.top - 0.01f && lineTop < slice_.bottom - 0.01f;
            };
            const float t = std::max(top, slice_.top), b = std::min(bottom, slice_.bottom);
            bool all = true, none = true;
            for (const TextLine& line : run.lines) (inSlice(line) ? none : all) = false;
            if (none || b <= t) return false;
            if (!all || t != top) {
                auto part = std::make_shared<TextRun>(run);
                part->lines.clear();
                for (const TextLine& line : run.lines)
                    if (inSlice(line)) {
                        part->lines.push_back(line);
                        part->lines.back().baseline -= t - top;
                    }
                item.text = std::move(part);
            }
            item.y = t;
            item.h = b - t;
            break;
        }
    }
    item.y += slice_.dy;
    return true;
}

void Generation::place(Band& band) {
    if (band.kind() == BandKind::Detail) values_.rowOnPage();
    Page& page = doc_.pages.back();
    const int top = y_;
    page.bands.push_back({band.name(), top, band.height});
    bandPainted_.clear();
    bandBottom_ = float(top + band.height);
    const float left = float(report_.page.leftMargin);
    const float width = float(bandWidth(band));
    const QRectF box(left, top, width, band.height);
    const QRgb background = backgroundOf(band);
    if (background)
        addBackground({ItemKind::Fill, false, left, float(top), width, float(band.height), doc_.colorIndex(background),
                       {}, band.name()});
    else if (coversPainted(box))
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
    if (section_) {
        sectionBottom_ = std::max(sectionBottom_, y_);
        cellUsed_ = true;
    }
}

bool Generation::add(Item item) {
    if (slice_.active && !clipToSlice(item)) return false;
    item.x += dx_;
    bandPainted_.emplace_back(item.x, item.y, item.w, item.h);
    doc_.pages.back().items.push_back(std::move(item));
    return true;
}

// A band's background is the ground its controls stand on, not something they cover: a text
// over it keeps it (no white box of its own).
void Generation::addBackground(Item item) {
    if (add(std::move(item))) bandPainted_.pop_back();
}

bool Generation::coversPainted(const QRectF& laidOut) const {
    const QRectF rect = laidOut.translated(double(dx_), 0);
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

void Generation::placeControl(PreparedControl& base, const Band&, int bandTop) {
    const Control& control = *base.control;
    if (control.printIf && !values_.holds(*control.printIf)) return;
    int frame = control.frame;
    QRgb color = control.color;
    PreparedControl& prepared = styled(base, frame, color);
    const QRgb background = backgroundOf(control);
    computeParts(prepared);
    const float y = float(bandTop + control.y);
    if (control.kind() == ControlKind::TQRShape || control.kind() == ControlKind::TQRImage ||
        control.kind() == ControlKind::TQRBarcode) {
        const float x = float(report_.page.leftMargin + control.x);
        const float w = float(control.width), h = float(control.height);
        if (control.kind() == ControlKind::TQRShape)
            placeShape(control, x, y, w, h);
        else if (control.kind() == ControlKind::TQRImage)
            placePicture(prepared, x, y, w, h);
        else
            placeBarcode(prepared, x, y, w, h);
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
        pending.page = size_t(doc_.pageCount() - 1);
        pending.firstItem = doc_.pages.back().items.size();
        pending.prepared = &prepared;
        pending.frame = frame;
        pending.color = color;
        pending.background = background;
        pending.y = y;
        pending.dx = dx_;
        std::vector<Item> items;
        styledItems(control, placed, pending.cover, frame, color, items, background);
        pending.items = items.size();
        for (Item& item : items) add(std::move(item));
        pendingCounts_.push_back(std::move(pending));
        return;
    }
    const PlacedText placed = measurer_.layoutText(prepared, measurer_.controlText(prepared, doc_.pageCount()), y);
    const float x = placed.x, w = placed.w, h = placed.h;
    const QString& name = control.name();
    if (frame != control.frame || color != kBlack || background) {
        std::vector<Item> items;
        styledItems(control, placed, coversPainted(QRectF(x, y, w, h)), frame, color, items, background);
        for (Item& item : items) add(std::move(item));
        return;
    }
    if (coversPainted(QRectF(x, y, w, h))) add({ItemKind::Fill, false, x, y, w, h, -1, {}, name});
    if (placed.run && !placed.run->lines.empty()) add({ItemKind::Text, false, x, y, w, h, -1, placed.run, name});
    if (control.frame & FrameTop) add({ItemKind::Fill, true, x, y, w, kFrameWidth, -1, {}, name});
    if (control.frame & FrameBottom) add({ItemKind::Fill, true, x, y + h - kFrameWidth, w, kFrameWidth, -1, {}, name});
    if (control.frame & FrameLeft) add({ItemKind::Fill, true, x, y, kFrameWidth, h, -1, {}, name});
    if (control.frame & FrameRight) add({ItemKind::Fill, true, x + w - kFrameWidth, y, kFrameWidth, h, -1, {}, name});
}

// Styles whose conditions hold: a font of their own, a colour, a frame.
PreparedControl& Generation::styled(PreparedControl& base, int& frame, QRgb& color) {
    const Control& control = *base.control;
    frame = control.frame;
    color = control.color;
    if (control.styles.empty()) return base;
    FontSpec font = control.effectiveFont();
    bool changedFont = false;
    for (const ControlStyle& style : control.styles) {
        if (!values_.holds(*style.condition)) continue;
        if (style.bold) font.bold = *style.bold, changedFont = true;
        if (style.italic) font.italic = *style.italic, changedFont = true;
        if (style.color) color = *style.color;
        if (style.frame) frame = *style.frame;
    }
    return changedFont ? styledFont(base, measurer_.fontId(font)) : base;
}

QRgb Generation::backgroundOf(const Control& control) const {
    QRgb background = control.background;
    for (const ControlStyle& style : control.styles)
        if (style.background && values_.holds(*style.condition)) background = *style.background;
    return background;
}

QRgb Generation::backgroundOf(const Band& band) const {
    QRgb background = band.background;
    for (const Band::Shade& shade : band.styles)
        if (values_.holds(*shade.condition)) background = shade.background;
    return background;
}

void Generation::styledItems(const Control& control, const PlacedText& placed, bool cover, int frame, QRgb color,
                             std::vector<Item>& out, QRgb background) {
    const size_t first = out.size();
    TextMeasurer::textItems(control, placed, cover, out);
    // The control's own frame lines give way to the style's; a background takes the white box's place.
    out.erase(std::remove_if(out.begin() + std::ptrdiff_t(first), out.end(),
                             [&](const Item& i) { return i.black || (background && i.kind == ItemKind::Fill); }),
              out.end());
    if (background)
        out.insert(out.begin() + std::ptrdiff_t(first), Item{ItemKind::Fill, false, placed.x, placed.y, placed.w, placed.h,
                                                             doc_.colorIndex(background), {}, control.name()});
    for (size_t i = first; i < out.size(); ++i)
        if (out[i].kind == ItemKind::Text) out[i].text = coloured(out[i].text, color);
    const float x = placed.x, y = placed.y, w = placed.w, h = placed.h;
    const QString& name = control.name();
    if (frame & FrameTop) out.push_back({ItemKind::Fill, true, x, y, w, kFrameWidth, -1, {}, name});
    if (frame & FrameBottom) out.push_back({ItemKind::Fill, true, x, y + h - kFrameWidth, w, kFrameWidth, -1, {}, name});
    if (frame & FrameLeft) out.push_back({ItemKind::Fill, true, x, y, kFrameWidth, h, -1, {}, name});
    if (frame & FrameRight) out.push_back({ItemKind::Fill, true, x + w - kFrameWidth, y, kFrameWidth, h, -1, {}, name});
}

std::shared_ptr<const TextRun> Generation::coloured(const std::shared_ptr<const TextRun>& run, QRgb color) {
    if (!run || run->color == color) return run;
    // Kept per measured run, so a colour repeated on many rows is one shared run too.
    auto& [source, copy] = colouredRuns_[run.get()];
    if (source != run || !copy || copy->color != color) {
        auto made = std::make_shared<TextRun>(*run);
        made->color = color;
        source = run;
        copy = made;
    }
    return copy;
}

PreparedControl& Generation::styledFont(PreparedControl& prepared, int font) {
    if (font == prepared.font) return prepared;
    std::unique_ptr<PreparedControl>& variant = styled_[&prepared][font];
    if (!variant) {
        variant = std::make_unique<PreparedControl>(prepared);
        variant->font = font;
        variant->recent = {};
        variant->next = 0;
    }
    return *variant;
}

void Generation::computeParts(PreparedControl& prepared) const {
    const std::vector<TextPart>& parts = prepared.control->textParts;
    for (size_t i = 0; i < parts.size() && i < prepared.parts.size(); ++i)
        if (parts[i].kind == TextPart::Computed) prepared.parts[i].lastText = values_.shown(*parts[i].expression);
}

// Every text that shows the page count gets the real count, measured and aligned afresh.
void Generation::finishPageCounts() {
    const QString count = QString::number(doc_.pageCount());
    for (auto it = pendingCounts_.rbegin(); it != pendingCounts_.rend(); ++it) {
        const PendingCount& pending = *it;
        if (pending.page >= size_t(doc_.pageCount())) continue;
        std::vector<Item> items;
        styledItems(*pending.prepared->control,
                    measurer_.layoutText(*pending.prepared, pending.pieces.join(count), pending.y), pending.cover,
                    pending.frame, pending.color, items, pending.background);
        for (Item& item : items) item.x += pending.dx;
        if (pending.page < handedOut_) {
            // The page went to the receiver with its stand-in; it keeps the page and mends it.
            options_.onPageCountFinished(int(pending.page), pending.firstItem, pending.items, std::move(items));
            continue;
        }
        std::vector<Item>& page = doc_.pageAt(int(pending.page)).items;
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

// The picture of the current row's field, each distinct one decoded once; -1 for none (NULL, empty).
// A field that holds no whole PNG or JPEG (or names no such file) ends the generation saying so.
int Generation::fieldPicture(const PreparedControl& prepared) {
    const Control& control = *prepared.control;
    if (!prepared.rows || prepared.field < 0) return -1;
    const QVariant value = prepared.rows->fieldValue(prepared.field);
    if (value.isNull()) return -1;
    const bool byPath = !control.pictureFolder.isEmpty();
    const QByteArray key = byPath ? value.toString().trimmed().toUtf8() : value.toByteArray();
    if (key.isEmpty()) return -1;
    if (const auto known = fieldPictures_.find({&control, key}); known != fieldPictures_.end()) return known->second;
    QString why;
    QImage image;
    if (byPath) {
        image = readPictureFile(control.pictureFolder, QString::fromUtf8(key), &why);
    } else {
        image = decodePicture(key, QStringLiteral("图片数据(%1 字节)").arg(key.size()), &why);
    }
    if (image.isNull()) {
        const QString row = prepared.rows == master_ && row_ >= 0 ? QStringLiteral("第 %1 行").arg(row_ + 1) : QString();
        throw Error(QStringLiteral("报表 %1 的图片控件 %2 不能显示%3字段 %4 的图片:%5")
                        .arg(bounded(report_.name()), bounded(control.name()), row, bounded(control.field), why));
    }
    // Kept at what its box prints at 300 dpi, not at the camera's size: a print of many rows holds
    // every row's picture until its file is written.
    const int mostW = std::max(1, int(std::ceil(control.width * 300 / 254.0)));
    const int mostH = std::max(1, int(std::ceil(control.height * 300 / 254.0)));
    if (image.width() > mostW || image.height() > mostH) {
        if (control.fit == PictureFit::Stretch)
            image = image.scaled(std::min(image.width(), mostW), std::min(image.height(), mostH), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
        else
            image = image.scaled(mostW, mostH, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    const int index = int(doc_.pictures.size());
    doc_.pictures.push_back(std::move(image));
    fieldPictures_.insert_or_assign({&control, key}, index);
    return index;
}

void Generation::placePicture(PreparedControl& prepared, float x, float y, float w, float h) {
    const Control& control = *prepared.control;
    if (!control.field.isEmpty()) prepared.picture = fieldPicture(prepared);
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

// The code on a white box where it covers something (its quiet zone must stay light), matrix codes
// in proportion and centred.
// A value the code cannot carry ends the generation naming the control; an empty one prints none.
void Generation::placeBarcode(PreparedControl& prepared, float x, float y, float w, float h) {
    const Control& control = *prepared.control;
    const QString text = measurer_.controlText(prepared, doc_.pageCount());
    Page& page = doc_.pages.back();
    if (prepared.codesPage != size_t(doc_.pageCount())) {
        prepared.codes.clear();
        prepared.codesPage = size_t(doc_.pageCount());
        prepared.codesAdded = 0;
    }
    const size_t hash = qHash(text);
    int shown = -2;  // none yet; -1: nothing to print
    for (const PreparedControl::Code& code : prepared.codes)
        if (code.hash == hash && code.text == text) {
            shown = code.symbol;
            break;
        }
    if (shown == -2) {
        QString why;
        const std::optional<Symbol> symbol = encodeBarcode(control.barcode, text, page.symbolBars, &why);
        if (!symbol)
            throw Error(QStringLiteral("报表 %1 的条码控件 %2 不能打印“%3”:%4")
                            .arg(bounded(report_.name()), bounded(control.name()), bounded(text), why));
        shown = symbol->count == 0 && symbol->pattern == 0 ? -1 : int(page.symbols.size());
        if (shown >= 0) page.symbols.push_back(*symbol);
        // Values that never recur (an order's own number) take the oldest place.
        PreparedControl::Code code{hash, text, shown};
        if (prepared.codes.size() < kRecentSymbols)
            prepared.codes.push_back(std::move(code));
        else
            prepared.codes[prepared.codesAdded % kRecentSymbols] = std::move(code);
        ++prepared.codesAdded;
    }
    const QString& name = control.name();
    if (shown >= 0) {
        const Symbol& symbol = page.symbols[size_t(shown)];
        float dx = x, dy = y, dw = w, dh = h;
        if (squareModules(control.barcode.symbology)) {
            const float module = std::min(w / float(symbol.width), h / float(symbol.height));
            dw = module * float(symbol.width);
            dh = module * float(symbol.height);
            dx = x + (w - dw) / 2;
            dy = y + (h - dh) / 2;
        }
        if (coversPainted(QRectF(dx, dy, dw, dh))) add({ItemKind::Fill, false, dx, dy, dw, dh, -1, {}, name});
        add({ItemKind::Symbol, false, dx, dy, dw, dh, shown, {}, name});
    }
    if (control.frame & FrameTop) add({ItemKind::Fill, true, x, y, w, kFrameWidth, -1, {}, name});
    if (control.frame & FrameBottom) add({ItemKind::Fill, true, x, y + h - kFrameWidth, w, kFrameWidth, -1, {}, name});
    if (control.frame & FrameLeft) add({ItemKind::Fill, true, x, y, kFrameWidth, h, -1, {}, name});
    if (control.frame & FrameRight) add({ItemKind::Fill, true, x + w - kFrameWidth, y, kFrameWidth, h, -1, {}, name});
}

bool showsPageCount(const Report& report) {
    for (const auto& band : report.bands())
        for (const auto& control : band->controls())
            for (const TextPart& part : control->textParts)
                if (part.kind == TextPart::PageCount) return true;
    return false;
}

Document generate(Report& report, const QPaintDevice& device, const GenerateOptions& options) {
    const TracePhase phase("layout");
    bool readsPageCount = false;
    for (const ExpressionUse& use : report.expressions) readsPageCount |= use.expression->readsPageCount;
    int pages = 0;
    if (readsPageCount) {
        // An expression that reads the page count (a condition "on the last page") needs it before
        // the last page exists: a first pass counts the pages, the second lays them out knowing it.
        GenerateOptions counting;
        counting.masterRowFilter = options.masterRowFilter;
        Generation first(report, device, counting);
        pages = first.run().pageCount();
    }
    Generation generation(report, device, options, pages, readsPageCount);
    Document document = generation.run();
    if (CallTrace* trace = CallTrace::current()) trace->setPages(document.pageCount());
    return document;
}

}  // namespace ostrivan::engine
