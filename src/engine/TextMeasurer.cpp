// SPDX-License-Identifier: Apache-2.0
#include "engine/TextMeasurer.h"

#include <QImage>
#include <QPaintDevice>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>

#include "data/DataSet.h"
#include "engine/FieldText.h"
#include "engine/Report.h"

namespace ostrivan::engine {

namespace {

// Turns a control's text into lines placed in its box, and those into items to paint. Positions
// and sizes come in and go out in tenths of a millimetre, while fitting and wrapping work in the
// device's dots. The usual path is controlText for the string, layoutText for the box, then
// textItems; layoutText asks the control's own few recent results first, then measure with its
// larger map. Every font index must come from fontId, because it is used unchecked to look up the
// metrics.
constexpr int MeasuringDpi = 1200;

// The two low bits hold the alignment as a number from 0 to 2, read back with `flags & 3`; the
// others are single bits that combine. The whole set is part of TextKey, so one text measured
// under different rules gets separate entries.
enum TextFlags {
    AlignLeft = 0,
    AlignCenter = 1,
    AlignRight = 2,
    AutoSize = 4,
    NoWrap = 8,
    Rich = 16,
    Grow = 32,    // every line is kept, the box takes their height
    Shrink = 64,  // the box may get lower than its own, to its lines' height
    Clip = 128,   // what the box cannot show is left out of the lines, not only painted over
};

// A box as high as any text: a growing text keeps all its lines.
constexpr int kUnbounded = 1 << 28;

// Rich text returns early, so autoSize and wordWrap have no effect on it: it always wraps at its
// box's width.
int textFlags(const Control& c, int version) {
    int flags = c.alignment == Alignment::Center  ? AlignCenter
                : c.alignment == Alignment::Right ? AlignRight
                                                  : 0;
    if (c.canGrow) flags |= Grow;
    if (c.canShrink) flags |= Shrink;
    if (version >= 2) flags |= Clip;
    if (c.kind() == ControlKind::TQRRichText) return flags | Rich;
    if (c.autoSize) flags |= AutoSize;
    if (!c.wordWrap) flags |= NoWrap;
    return flags;
}

}  // namespace

const QPaintDevice& measuringDevice() {
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_Mono);
        // QImage takes its resolution in whole dots per metre: 1200 / 0.0254 rounds to 47244,
        // which reads back as 1200 dpi.
        const int dotsPerMeter = int(std::lround(MeasuringDpi / 0.0254));
        i.setDotsPerMeterX(dotsPerMeter);
        i.setDotsPerMeterY(dotsPerMeter);
        return i;
    }();
    return image;
}

// Report, device and font list are held by reference and must outlive the measurer. An inch is 254
// tenths of a millimetre, so at 1200 dpi one tenth is about 4.72 dots.
TextMeasurer::TextMeasurer(const Report& report, const QPaintDevice& device, QList<QFont>& fonts)
    : report_(report), device_(device), fonts_(fonts) {
    toPxX_ = device.logicalDpiX() / 254.0;
    toPxY_ = device.logicalDpiY() / 254.0;
}

// One index serves fontSpecs_, metrics_ and fonts_, so the three must grow together: `fonts` has
// to be empty at the start and get its entries only here.
int TextMeasurer::fontId(const FontSpec& layoutFont) {
    for (size_t i = 0; i < fontSpecs_.size(); ++i)
        if (fontSpecs_[i] == layoutFont) return int(i);
    fontSpecs_.push_back(layoutFont);
    const QFont font = reportFont(layoutFont);
    fonts_.append(font);
    metrics_.push_back(std::make_unique<TextWidths>(font, &device_));
    return int(fontSpecs_.size() - 1);
}

// Runs are shared between the map and the callers, so a clear of the map leaves those already
// handed out intact.
std::shared_ptr<const TextRun> TextMeasurer::measure(int font, const QString& text, int width, int height,
                                                     int flags) {
    TextKey key{font, width, height, flags, text};
    if (auto found = texts_.find(key); found != texts_.end()) return found->second;
    // Bounded, so a run over many distinct texts (a name on each row) keeps only what a few
    // pages hold: the texts that repeat are measured again after a clear, each once.
    if (texts_.size() > 2048) texts_.clear();

    TextWidths& fm = *metrics_[size_t(font)];
    const double boxWidth = width * toPxX_;
    const bool wrap = !(flags & (AutoSize | NoWrap));
    // The pair comes first so that "\r\n" is one break; matched singly it would add an empty line.
    // Empty paragraphs are kept: "a\n\nb" gives three lines.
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
        // A paragraph that fits, or may not wrap, skips the costlier QTextLayout. The 0.01 dot
        // absorbs rounding, so a text exactly as wide as its box stays on one line.
        if (!wrap || natural <= boxWidth + 0.01) {
            lines.push_back({paragraph, natural});
            continue;
        }
        QTextLayout layout(paragraph, fonts_[font], &device_);
        QTextOption option;
        // A word wider than the box is broken inside rather than left to stick out.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(boxWidth);
            const QString part = paragraph.mid(line.textStart(), line.textLength());
            lines.push_back({part, shapedWidth(line.naturalTextWidth(), part)});
        }
        layout.endLayout();
    }

    auto run = std::make_shared<TextRun>();
    run->font = font;
    const double spacing = fm.lineSpacing(), ascent = fm.ascent(), lineHeight = fm.height();
    const double boxHeight = height * toPxY_;
    double widest = 0;
    // With spacing and line height of 100 dots and a box of 250, the lines end at 100, 200 and
    // 300. Normally the third is dropped; rich text without Clip keeps it, since it starts at 200,
    // and marks the run as overflowing. Outside that rich case the first line stays however low
    // the box is.
    for (size_t i = 0; i < lines.size(); ++i) {
        const double top = double(i) * spacing;
        const bool fits = top + lineHeight <= boxHeight + 0.01;
        if ((flags & Rich) && !(flags & Clip)) {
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
    // An auto-sized text aligns its lines within the widest one; layoutText then moves the box
    // itself.
    const float boxW = (flags & AutoSize) ? run->width : float(width);
    for (TextLine& line : run->lines) {
        const int align = flags & 3;
        line.x = align == AlignCenter ? (boxW - line.width) / 2 : align == AlignRight ? boxW - line.width : 0;
        if (line.width > boxW + 0.05f) {
            if (flags & Clip)
                clipLine(line, font, boxW);
            else
                run->overflows = true;
        }
    }
    // A run of blanks only loses its lines, so it paints nothing and counts as no height, but
    // keeps its width for auto-sizing.
    bool anyText = false;
    for (const TextLine& line : run->lines) anyText |= !line.text.trimmed().isEmpty();
    if (!anyText) run->lines.clear();
    texts_.insert_or_assign(std::move(key), run);
    return run;
}

// Keeps of a line wider than its box only the characters that lie wholly inside it, where they
// stand: a reader searching or copying the page finds no word the page does not show.
void TextMeasurer::clipLine(TextLine& line, int font, float boxWidth) const {
    QTextLayout layout(line.text, fonts_[font], &device_);
    layout.beginLayout();
    QTextLine laid = layout.createLine();
    laid.setLineWidth(1e9);
    layout.endLayout();
    const double lo = -line.x * toPxX_ - 0.01, hi = (boxWidth - line.x) * toPxX_ + 0.01;
    int first = -1, last = -1;
    double firstX = 0, lastX = 0;
    for (int i = 0; i <= line.text.size(); ++i) {
        // Positions inside a character, such as between the halves of a surrogate pair, are no
        // place to cut. The loop runs to size() to include the last character's far edge.
        if (i < line.text.size() && i > 0 && !layout.isValidCursorPosition(i)) continue;
        const double x = laid.cursorToX(i);
        if (first < 0 && x >= lo) first = i, firstX = x;
        if (x <= hi) last = i, lastX = x;
    }
    if (first < 0 || last <= first) {
        line.text.clear();
        line.width = 0;
        return;
    }
    // With characters 14 wide in that example, the stops kept are 28 and 112: x becomes -20 + 28 =
    // 8 and the width 84, so the remaining characters do not move.
    line.text = line.text.mid(first, last - first);
    line.x += float(firstX / toPxX_);
    line.width = float((lastX - firstX) / toPxX_);
}

// The height of 1 keeps just the first line, as measure never drops that one here; text after a
// line break is left out. Empty text gives nullptr.
std::shared_ptr<const TextRun> TextMeasurer::lineText(int font, const QString& text, int width, Alignment alignment) {
    if (text.isEmpty()) return nullptr;
    const int align = alignment == Alignment::Center ? AlignCenter : alignment == Alignment::Right ? AlignRight : AlignLeft;
    return measure(font, text, width, 1, align | NoWrap | Clip);
}

// Zero lines must return early, as `lines - 1` is unsigned and would wrap round. Three lines of
// height 95 and spacing 100 dots take 295 dots, about 62.4 tenths at 1200 dpi.
float TextMeasurer::linesHeight(int font, size_t lines) const {
    if (lines == 0) return 0;
    const TextWidths& fm = *metrics_[size_t(font)];
    return float((double(lines - 1) * fm.lineSpacing() + fm.height()) / toPxY_);
}

float TextMeasurer::ascent(int font) const {
    return float(metrics_[size_t(font)]->ascent() / toPxY_);
}

float TextMeasurer::lineHeight(int font) const {
    return float(metrics_[size_t(font)]->height() / toPxY_);
}

// `prepared.parts` must run parallel to the control's textParts, since both are read with the same
// index. Computed parts need their lastText filled in before the call.
QString TextMeasurer::controlText(const PreparedControl& prepared, int page, QStringList* pieces) const {
    const Control& control = *prepared.control;
    switch (control.kind()) {
        case ControlKind::TQRLabel:
            return control.caption();
        case ControlKind::TQRDBText:
            return fieldText(prepared.rows, prepared.field, control.mask, &formatted_);
        case ControlKind::TQRRichText:
            if (control.textParts.empty()) return control.lines().join(u'\n');
            [[fallthrough]];
        case ControlKind::TQRText:
        case ControlKind::TQRBarcode: {
            QString text;
            for (size_t i = 0; i < control.textParts.size(); ++i) {
                const TextPart& part = control.textParts[i];
                switch (part.kind) {
                    case TextPart::Literal:
                        text += part.text;
                        break;
                    case TextPart::Field: {
                        const FieldRef& ref = prepared.parts[i];
                        const QVariant value = ref.rows->fieldValue(ref.field);
                        // Null is compared separately because a null and an empty value can
                        // compare equal, and the old text would then stay.
                        if (!ref.known || value != ref.lastValue ||
                            value.isNull() != ref.lastValue.isNull()) {
                            ref.lastText = fieldText(ref.rows, ref.field, part.format, &formatted_);
                            ref.lastValue = value;
                            ref.known = true;
                        }
                        text += ref.lastText;
                        break;
                    }
                    case TextPart::Parameter: {
                        // For this kind, `part.text` is the parameter's name, not text to show.
                        const QVariant value = report_.parameters.value(part.text);
                        text += valueText(value, valueKind(value), part.format, &formatted_);
                        break;
                    }
                    case TextPart::PrintDate:
                    case TextPart::PrintTime: {
                        // One moment for the generation, so its text is made once.
                        const FieldRef& ref = prepared.parts[i];
                        if (!ref.known) {
                            if (!printTime_.isValid()) printTime_ = QDateTime::currentDateTime();
                            ref.lastText = printTime_.toString(dateTimeFormat(part.format));
                            ref.known = true;
                        }
                        text += ref.lastText;
                        break;
                    }
                    case TextPart::PageNumber:
                        text += QString::number(page);
                        break;
                    // The count is not put in here; the text is cut instead. "Page 3 of
                    // {@PageCount}." appends "Page 3 of " and "." to pieces, and the return value
                    // is only what follows the last cut.
                    case TextPart::PageCount:
                        if (pieces) pieces->append(text);
                        text.clear();
                        break;
                    case TextPart::Computed:
                        // {=expression}: its value's text, worked out by the generation just before.
                        text += prepared.parts[i].lastText;
                        break;
                }
            }
            if (pieces) pieces->append(text);
            return text;
        }
        case ControlKind::TQRShape:
        case ControlKind::TQRImage:
            break;
    }
    return {};
}

PlacedText TextMeasurer::layoutText(PreparedControl& prepared, const QString& text, float y) {
    const Control& control = *prepared.control;
    const int font = prepared.font;
    PlacedText placed;
    placed.x = float(report_.page.leftMargin + control.x);
    placed.y = y;
    placed.w = float(control.width);
    placed.h = float(control.height);
    const int flags = textFlags(control, report_.version);
    // The font is not compared, so prepared.font must not change while `recent` holds results.
    // Unused slots have flags of -1 and never match.
    const PreparedControl::Measured* found = nullptr;
    for (const PreparedControl::Measured& m : prepared.recent)
        if (m.flags == flags && m.width == control.width && m.height == control.height && m.text == text) {
            found = &m;
            break;
        }
    if (!found) {
        // Slots are refilled in turn, so the oldest result is replaced. An empty text is
        // remembered too, with a null run.
        PreparedControl::Measured& slot = prepared.recent[prepared.next++ % prepared.recent.size()];
        slot.run = text.isEmpty() ? nullptr
                                  : measure(font, text, control.width, (flags & Grow) ? kUnbounded : control.height, flags);
        slot.text = text;
        slot.flags = flags;
        slot.width = control.width;
        slot.height = control.height;
        found = &slot;
    }
    placed.run = found->run;
    // A text 80 wide in a box of 200 moves x by 60 when centred and by 120 when right-aligned; the
    // box then becomes 80 wide.
    if (flags & AutoSize) {
        const float natural = placed.run ? placed.run->width : 0.0f;
        if (control.alignment == Alignment::Center)
            placed.x += (placed.w - natural) / 2;
        else if (control.alignment == Alignment::Right)
            placed.x += placed.w - natural;
        placed.w = natural;
    }
    // A box is never lower than one line of its font.
    if (!(flags & Rich)) placed.h = std::max(placed.h, float(metrics_[size_t(font)]->height() / toPxY_));
    // If the lines need 84, a growing box of 50 becomes 84, and a box of 100 drops to 84 only with
    // Shrink. Taking off 0.001 before rounding up keeps float noise from turning 84.0004 into 85.
    if (flags & (Grow | Shrink)) {
        // Whole tenths, so the band's height and everything below it stay on the layout's grid.
        const float needed = std::ceil(linesHeight(font, placed.run ? placed.run->lines.size() : 0) - 0.001f);
        const float own = float(control.height);
        if ((flags & Grow) && needed > own)
            placed.h = needed;
        else if (flags & Shrink)
            placed.h = std::min(placed.h, needed);
    }
    return placed;
}

// Order matters: the cover would hide the text if it came later. Frame lines lie inside the box,
// so the bottom and right ones start one frame width before its edge, and they are drawn even when
// there is no text.
void TextMeasurer::textItems(const Control& control, const PlacedText& p, bool cover,
                             std::vector<Item>& out) {
    const QString& name = control.name();
    if (cover) out.push_back({ItemKind::Fill, false, p.x, p.y, p.w, p.h, -1, {}, name});
    if (p.run && !p.run->lines.empty())
        out.push_back({ItemKind::Text, false, p.x, p.y, p.w, p.h, -1, p.run, name});
    if (control.frame & FrameTop)
        out.push_back({ItemKind::Fill, true, p.x, p.y, p.w, kFrameWidth, -1, {}, name});
    if (control.frame & FrameBottom)
        out.push_back({ItemKind::Fill, true, p.x, p.y + p.h - kFrameWidth, p.w, kFrameWidth, -1, {}, name});
    if (control.frame & FrameLeft)
        out.push_back({ItemKind::Fill, true, p.x, p.y, kFrameWidth, p.h, -1, {}, name});
    if (control.frame & FrameRight)
        out.push_back({ItemKind::Fill, true, p.x + p.w - kFrameWidth, p.y, kFrameWidth, p.h, -1, {}, name});
}

}  // namespace ostrivan::engine
