#include "engine/Generation.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QRectF>
#include <QRegularExpression>
#include <QTextLayout>

#include <array>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/Error.h"
#include "data/DataSet.h"
#include "engine/FieldText.h"
#include "engine/GenerationError.h"
#include "engine/Report.h"

namespace ostrivan::engine {

namespace {

// A 1-point frame line, in tenths of a millimetre.
constexpr float kFrameWidth = 254.0f / 72.0f;
constexpr int kMaxBandDepth = 32;

enum TextFlags { AlignLeft = 0, AlignCenter = 1, AlignRight = 2, AutoSize = 4, NoWrap = 8, Rich = 16 };

int textFlags(const Control& c) {
    int flags = c.alignment == Alignment::Center  ? AlignCenter
                : c.alignment == Alignment::Right ? AlignRight
                                                  : 0;
    if (c.kind() == ControlKind::TQRRichText) return flags | Rich;
    if (c.autoSize) flags |= AutoSize;
    if (!c.wordWrap) flags |= NoWrap;
    return flags;
}

// One pass over the data that lays out every page of a report; paints nothing.
class Generation {
public:
    Generation(Report& report, const QPaintDevice& device, const GenerateOptions& options);
    Document run();

private:
    // A data field's set and column are resolved once; the last few texts are kept, as the
    // header and many rows repeat them.
    struct Prepared {
        const Control* control = nullptr;
        int font = 0;
        data::DataSet* rows = nullptr;
        int field = -1;
        // The control's last few measured texts: rows cycle through a handful of teams, trades
        // and hours, found here without hashing the text.
        struct Measured {
            QString text;
            int flags = -1, width = -1, height = -1;
            std::shared_ptr<const TextRun> run;
        };
        std::array<Measured, 4> recent;
        unsigned next = 0;
    };
    struct TextKey {
        int font;
        int width;
        int height;
        int flags;
        QString text;
        bool operator==(const TextKey&) const = default;
    };
    friend size_t qHash(const TextKey& key, size_t seed) {
        return qHashMulti(seed, key.font, key.width, key.height, key.flags, key.text);
    }

    void startPage();
    void detailPass();
    void runSubDetail(Band& subDetail);
    void printBand(Band& band, int depth = 0);
    void ensureRoom(const Band& band);
    void place(Band& band);
    void placeControl(Prepared& prepared, const Band& band, int bandTop);
    void add(Item item);
    bool coversPainted(const QRectF& rect) const;
    QString controlText(const Prepared& prepared) const;
    data::DataSet* bandDataSet(const Band& band) const;
    int fontId(const FontSpec& layoutFont);
    std::shared_ptr<const TextRun> measure(int font, const QString& text, int width, int height, int flags);

    // Paint order and font of each band's controls, taken once at the start of a generation.
    void prepareBands();

    Report& report_;
    std::unordered_map<const Band*, std::vector<Prepared>> prepared_;
    const QPaintDevice& device_;
    const GenerateOptions& options_;
    Document doc_;
    data::DataSet* master_ = nullptr;
    int y_ = 0;
    bool pageHasBody_ = false;  // anything but the page header placed on this page
    double toPxX_ = 1, toPxY_ = 1;
    std::vector<FontSpec> fontSpecs_;
    std::vector<std::unique_ptr<TextWidths>> metrics_;
    QHash<TextKey, std::shared_ptr<const TextRun>> texts_;
    mutable QHash<std::pair<QString, QString>, QString> formatted_;  // masked numbers of this generation
    // Boxes painted so far in the band being placed, and those of earlier bands of the page
    // that reach below their band: a white fill is needed only where it covers one of them.
    std::vector<QRectF> bandPainted_;
    std::vector<QRectF> pageSpill_;
    float bandBottom_ = 0;
};

}  // namespace

Generation::Generation(Report& report, const QPaintDevice& device, const GenerateOptions& options)
    : report_(report), device_(device), options_(options) {
    toPxX_ = device.logicalDpiX() / 254.0;
    toPxY_ = device.logicalDpiY() / 254.0;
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
        } else {
            size_t next = 0;
            for (int row = 0; !master_->eof(); ++row, master_->next()) {
                if (filtered) {
                    if (next == accepted.size()) break;
                    if (accepted[next] != row) continue;
                    ++next;
                }
                detailPass();
            }
        }
    } catch (const GenerationError&) {
        throw;
    } catch (const std::exception& e) {
        throw GenerationError(QString::fromUtf8(e.what()), std::move(doc_));
    }
    return std::move(doc_);
}

void Generation::prepareBands() {
    for (const auto& band : report_.bands()) {
        std::vector<Prepared>& controls = prepared_[band.get()];
        for (const Control* control : band->paintOrder()) {
            Prepared p;
            p.control = control;
            p.font = fontId(control->effectiveFont());
            if (control->kind() == ControlKind::TQRDBText) {
                p.rows = control->dataSetName.isEmpty() ? bandDataSet(*band)
                                                        : report_.dataSet(control->dataSetName);
                if (p.rows) p.field = p.rows->fieldIndex(control->field);
            }
            controls.push_back(std::move(p));
        }
    }
}

void Generation::startPage() {
    doc_.pages.emplace_back();
    doc_.pages.back().items.reserve(doc_.pages.size() > 1 ? doc_.pages[doc_.pages.size() - 2].items.size()
                                                          : 64);
    y_ = report_.page.topMargin;
    pageSpill_.clear();
    pageHasBody_ = false;
    const int number = doc_.pageCount();
    if (options_.onPage) options_.onPage(number);
    if (number == 1 && !report_.firstPageHeader) return;
    for (const auto& band : report_.bands())
        if (band->kind() == BandKind::PageHeader) printBand(*band);
}

void Generation::detailPass() {
    for (const auto& band : report_.bands())
        if (band->kind() == BandKind::Detail) printBand(*band);
    for (const auto& band : report_.bands())
        if (band->kind() == BandKind::SubDetail &&
            (band->masterName.isEmpty() || band->masterName == report_.name()))
            runSubDetail(*band);
}

void Generation::runSubDetail(Band& subDetail) {
    // A switched-off sub-detail takes its header and rows with it.
    if (!subDetail.enabled) {
        if (subDetail.afterPrint) subDetail.afterPrint(subDetail, false);
        return;
    }
    data::DataSet* rows = bandDataSet(subDetail);
    if (rows) rows->first();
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

void Generation::printBand(Band& band, int depth) {
    if (depth > kMaxBandDepth)
        throw Error(QStringLiteral("报表 %1 的子带链过长或成环(在 %2 处)").arg(report_.name(), band.name()));
    if (!band.enabled) {
        if (band.afterPrint) band.afterPrint(band, false);
    } else {
        bool print = true;
        if (band.beforePrint) band.beforePrint(band, print);
        if (print) {
            if (band.kind() != BandKind::PageHeader) ensureRoom(band);
            place(band);
        }
        if (band.afterPrint) band.afterPrint(band, print);
    }
    if (Band* child = band.childBand()) printBand(*child, depth + 1);
}

void Generation::ensureRoom(const Band& band) {
    const int printable = report_.page.printableHeight();
    int needed = band.height;
    int steps = 0;
    for (const Band* link = band.linkBand(); link && link != &band && steps < kMaxBandDepth;
         link = link->linkBand(), ++steps)
        if (link->enabled) needed += link->height;
    // A chain taller than a page cannot be kept together: the band alone decides.
    if (needed > printable) needed = band.height;
    const int bottom = report_.page.paperLength - report_.page.bottomMargin;
    if (bottom - y_ >= needed) return;
    // A band taller than a page cannot fit anywhere: it gets a page of its own, right below
    // the page header, and runs past the bottom there instead of piling up off the paper.
    if (needed > printable && !pageHasBody_) return;
    startPage();
}

void Generation::place(Band& band) {
    Page& page = doc_.pages.back();
    const int top = y_;
    page.bands.push_back({band.name(), top, band.height});
    if (band.kind() != BandKind::PageHeader) pageHasBody_ = true;
    bandPainted_.clear();
    bandBottom_ = float(top + band.height);
    const float left = float(report_.page.leftMargin);
    const float width = float(report_.page.printableWidth());
    const QRectF box(left, top, width, band.height);
    if (coversPainted(box))
        add({ItemKind::Fill, false, left, float(top), width, float(band.height), {}, band.name()});
    for (Prepared& p : prepared_[&band]) placeControl(p, band, top);
    // The frame goes on top, so the grid stays closed over any box.
    const float h = float(band.height);
    if (band.frame & FrameTop)
        add({ItemKind::Fill, true, left, float(top), width, kFrameWidth, {}, band.name()});
    if (band.frame & FrameBottom)
        add({ItemKind::Fill, true, left, top + h - kFrameWidth, width, kFrameWidth, {}, band.name()});
    if (band.frame & FrameLeft)
        add({ItemKind::Fill, true, left, float(top), kFrameWidth, h, {}, band.name()});
    if (band.frame & FrameRight)
        add({ItemKind::Fill, true, left + width - kFrameWidth, float(top), kFrameWidth, h, {}, band.name()});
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

QString Generation::controlText(const Prepared& prepared) const {
    const Control& control = *prepared.control;
    switch (control.kind()) {
        case ControlKind::TQRLabel:
            return control.caption();
        case ControlKind::TQRRichText:
            return control.lines().join(u'\n');
        case ControlKind::TQRDBText:
            return fieldText(prepared.rows, prepared.field, control.mask, &formatted_);
        case ControlKind::TQRShape:
            break;
    }
    return {};
}

void Generation::placeControl(Prepared& prepared, const Band&, int bandTop) {
    const Control& control = *prepared.control;
    const int font = prepared.font;
    float x = float(report_.page.leftMargin + control.x);
    const float y = float(bandTop + control.y);
    float w = float(control.width);
    float h = float(control.height);
    if (control.kind() == ControlKind::TQRShape) {
        add({ItemKind::Rule, true, x, y, w, h, {}, control.name()});
        return;
    }
    const int flags = textFlags(control);
    const QString text = controlText(prepared);
    const Prepared::Measured* found = nullptr;
    for (const Prepared::Measured& m : prepared.recent)
        if (m.flags == flags && m.width == control.width && m.height == control.height && m.text == text) {
            found = &m;
            break;
        }
    if (!found) {
        Prepared::Measured& slot = prepared.recent[prepared.next++ % prepared.recent.size()];
        slot.run = text.isEmpty() ? nullptr : measure(font, text, control.width, control.height, flags);
        slot.text = text;
        slot.flags = flags;
        slot.width = control.width;
        slot.height = control.height;
        found = &slot;
    }
    const std::shared_ptr<const TextRun> run = found->run;
    if (flags & AutoSize) {
        const float natural = run ? run->width : 0.0f;
        if (control.alignment == Alignment::Center)
            x += (w - natural) / 2;
        else if (control.alignment == Alignment::Right)
            x += w - natural;
        w = natural;
    }
    // A box is never lower than one line of its font.
    if (!(flags & Rich)) h = std::max(h, float(metrics_[font]->height() / toPxY_));
    const QRectF box(x, y, w, h);
    if (coversPainted(box)) add({ItemKind::Fill, false, x, y, w, h, {}, control.name()});
    if (run && !run->lines.empty()) add({ItemKind::Text, false, x, y, w, h, run, control.name()});
    if (control.frame & FrameTop) add({ItemKind::Fill, true, x, y, w, kFrameWidth, {}, control.name()});
    if (control.frame & FrameBottom)
        add({ItemKind::Fill, true, x, y + h - kFrameWidth, w, kFrameWidth, {}, control.name()});
    if (control.frame & FrameLeft) add({ItemKind::Fill, true, x, y, kFrameWidth, h, {}, control.name()});
    if (control.frame & FrameRight)
        add({ItemKind::Fill, true, x + w - kFrameWidth, y, kFrameWidth, h, {}, control.name()});
}

int Generation::fontId(const FontSpec& layoutFont) {
    for (size_t i = 0; i < fontSpecs_.size(); ++i)
        if (fontSpecs_[i] == layoutFont) return int(i);
    fontSpecs_.push_back(layoutFont);
    const QFont font = reportFont(layoutFont);
    doc_.fonts.append(font);
    metrics_.push_back(std::make_unique<TextWidths>(font, &device_));
    return int(fontSpecs_.size() - 1);
}

std::shared_ptr<const TextRun> Generation::measure(int font, const QString& text, int width, int height,
                                                   int flags) {
    TextKey key{font, width, height, flags, text};
    if (auto found = texts_.constFind(key); found != texts_.constEnd()) return *found;
    // Bounded, so a run over many distinct texts keeps only what its pages hold.
    if (texts_.size() > 20000) texts_.clear();

    TextWidths& fm = *metrics_[font];
    const double boxWidth = width * toPxX_;
    const bool wrap = !(flags & (AutoSize | NoWrap));
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    const bool breaksLine = text.contains(u'\n') || text.contains(u'\r');
    const QStringList paragraphs = breaksLine ? text.split(breaks) : QStringList{text};

    struct Measured {
        QString text;
        double width;
    };
    std::vector<Measured> lines;
    for (const QString& paragraph : paragraphs) {
        const double natural = fm.advance(paragraph);
        if (!wrap || natural <= boxWidth + 0.01) {
            lines.push_back({paragraph, natural});
            continue;
        }
        QTextLayout layout(paragraph, doc_.fonts[font], &device_);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(boxWidth);
            lines.push_back({paragraph.mid(line.textStart(), line.textLength()), line.naturalTextWidth()});
        }
        layout.endLayout();
    }

    auto run = std::make_shared<TextRun>();
    run->font = font;
    const double spacing = fm.lineSpacing(), ascent = fm.ascent(), lineHeight = fm.height();
    const double boxHeight = height * toPxY_;
    double widest = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const double top = i * spacing;
        const bool fits = top + lineHeight <= boxHeight + 0.01;
        if (flags & Rich) {
            if (top >= boxHeight) break;
            if (!fits) run->overflows = true;  // cut at the box's bottom edge
        } else if (i > 0 && !fits) {
            break;
        }
        widest = std::max(widest, lines[i].width);
        run->lines.push_back(
            {lines[i].text, 0, float((top + ascent) / toPxY_), float(lines[i].width / toPxX_)});
    }
    run->width = float(widest / toPxX_);
    const float boxW = (flags & AutoSize) ? run->width : float(width);
    for (TextLine& line : run->lines) {
        const int align = flags & 3;
        line.x = align == AlignCenter ? (boxW - line.width) / 2 : align == AlignRight ? boxW - line.width : 0;
        if (line.width > boxW + 0.05f) run->overflows = true;
    }
    bool anyText = false;
    for (const TextLine& line : run->lines) anyText |= !line.text.trimmed().isEmpty();
    if (!anyText) run->lines.clear();
    texts_.insert(key, run);
    return run;
}

Document generate(Report& report, const QPaintDevice& device, const GenerateOptions& options) {
    Generation generation(report, device, options);
    return generation.run();
}

}  // namespace ostrivan::engine
