// SPDX-License-Identifier: Apache-2.0
#include "render/Painter.h"

#include <algorithm>

#include <QGlyphRun>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include "app/Error.h"
#include "engine/Barcode.h"

namespace ostrivan::render {

using engine::Document;
using engine::Item;
using engine::ItemKind;
using engine::PageSetup;
using engine::TextRun;

namespace {

// Where a face's own missing glyph is blank, the box the PDF embeds in its place, so a character
// no face has shows as one on every device.
void drawMissingGlyphBoxes(QPainter& painter, const QPointF& at, const QGlyphRun& run) {
    const QList<quint32> glyphs = run.glyphIndexes();
    // Glyph 0 is the missing glyph; without one the run needs no box.
    if (!glyphs.contains(0)) return;
    const QRawFont face = run.rawFont();
    // A face whose missing glyph has an outline has already shown it through drawGlyphRun.
    if (!face.pathForGlyph(0).isEmpty()) return;
    const double advance = face.advancesForGlyphIndexes(QList<quint32>{0}).value(0).x();
    const double stroke = face.pixelSize() / 20;
    // A face that reports no cap height takes 70% of its ascent. The floor of three strokes keeps
    // a hole in the frame: at 20 pixels the stroke is 1, so the box is at least 3 high.
    const double height = std::max(face.capHeight() > 0 ? face.capHeight() : face.ascent() * 0.7, 3 * stroke);
    // The box is 0.8 of the advance wide. With a stroke of 1 and an advance of 2.5 its two sides
    // would meet (2 <= 2), so such a narrow box is left out.
    if (advance * 0.8 <= 2 * stroke) return;
    const QList<QPointF> positions = run.positions();
    QPainterPath boxes;
    // Odd-even filling leaves the inner rectangle of each pair empty, which turns the two into a
    // frame.
    boxes.setFillRule(Qt::OddEvenFill);
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        if (glyphs[i] != 0) continue;
        // Positions lie on the baseline and y grows downwards, so the top is one height above; a
        // tenth of the advance stays free on either side.
        const QRectF outer(at.x() + positions[i].x() + advance / 10, at.y() + positions[i].y() - height,
                           advance * 0.8, height);
        boxes.addRect(outer);
        boxes.addRect(outer.adjusted(stroke, stroke, -stroke, -stroke));
    }
    painter.fillPath(boxes, Qt::black);
}

}  // namespace

void paintPage(const Document& document, int page, QPainter& painter) {
    PagePainter(document).paint(page, painter);
}

void PagePainter::paint(int page, QPainter& painter) {
    if (page < 1 || page > document_.pageCount())
        throw Error(QStringLiteral("报表没有第 %1 页(共 %2 页)").arg(page).arg(document_.pageCount()));
    paintItems(document_.pageAt(page - 1), painter);
}

// Shapes are remembered by the run's address, so the page's runs are held before painting: a freed
// run's address could otherwise be taken by another run, which would then be drawn with the wrong
// glyphs.
void PagePainter::paint(const engine::Page& page, QPainter& painter) {
    for (const Item& item : page.items)
        if (item.text) held_.emplace(item.text.get(), item.text);
    paintItems(page, painter);
    // The walk over held runs waits until their number has at least doubled since the last one,
    // plus 1024. The first comes at 1024 runs; if 600 stay, the next comes at 2224.
    if (held_.size() < 2 * keptAfterRelease_ + 1024) return;
    for (auto it = held_.begin(); it != held_.end();) {
        // A count of 1 means that only held_ still owns the run. The page just painted keeps its
        // own runs above that.
        if (it->second.use_count() != 1) {
            ++it;
            continue;
        }
        // The shapes go first, while the run still exists; erasing the entry frees it.
        shaped_.forget(*it->second);
        it = held_.erase(it);
    }
    keptAfterRelease_ = held_.size();
}

void PagePainter::paintItems(const engine::Page& page, QPainter& painter) {
    const Document& document = document_;
    const std::vector<Item>& items = page.items;
    const QPaintDevice* device = painter.device();
    // An inch is 254 tenths of a millimetre: 2100 tenths at 300 dpi come to about 2480 pixels.
    const double sx = device->logicalDpiX() / 254.0, sy = device->logicalDpiY() / 254.0;
    const QPen rulePen(Qt::black, 0);  // cosmetic: one device pixel wide
    painter.setPen(QPen(Qt::black));
    painter.setBrush(Qt::NoBrush);
    // The first text item always sets its font, whatever font the painter came with.
    int currentFont = -1;
    for (const Item& item : items) {
        const QRectF box(item.x * sx, item.y * sy, item.w * sx, item.h * sy);
        switch (item.kind) {
            case ItemKind::Fill:
                painter.fillRect(box, QColor::fromRgb(document.fillColor(item)));
                break;
            case ItemKind::Symbol: {
                // The modules scaled into the box; unsmoothed edges, so the bars stay as printed.
                if (item.picture < 0 || size_t(item.picture) >= page.symbols.size()) break;
                const engine::Symbol& symbol = page.symbols[size_t(item.picture)];
                // Guards the divisions below against a symbol without modules.
                if (symbol.width <= 0 || symbol.height <= 0) break;
                const double mx = box.width() / symbol.width, my = box.height() / symbol.height;
                QPainterPath bars;
                for (const engine::SymbolBar& bar : page.barsOf(symbol))
                    bars.addRect(box.left() + bar.x * mx, box.top() + bar.y * my, bar.w * mx, bar.h * my);
                // Pattern bars count from symbol.at both across and down, so it is added before
                // scaling; the symbol's own bars need no shift. The path fills odd-even by
                // default, so an area covered by two bars would stay unpainted.
                for (const int format : {0, int(symbol.format)})
                    for (const engine::SymbolBar& bar : engine::qrPatternBars(symbol.pattern, format))
                        bars.addRect(box.left() + (bar.x + symbol.at) * mx, box.top() + (bar.y + symbol.at) * my,
                                     bar.w * mx, bar.h * my);
                const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::Antialiasing, false);
                painter.fillPath(bars, Qt::black);
                painter.setRenderHint(QPainter::Antialiasing, smooth);
                break;
            }
            case ItemKind::Rule: {
                painter.setPen(rulePen);
                // Only the box's vertical centre counts; its height does not thicken the line.
                const double mid = box.center().y();
                painter.drawLine(QPointF(box.left(), mid), QPointF(box.right(), mid));
                painter.setPen(QPen(Qt::black));
                break;
            }
            case ItemKind::Text: {
                const TextRun& run = *item.text;
                // The font is set before the save() below. Set after it, restore() would bring
                // back the old font while currentFont named the new one, and the next run of that
                // font would be drawn wrongly.
                if (run.font != currentFont) {
                    painter.setFont(document.fonts[run.font]);
                    currentFont = run.font;
                }
                if (run.overflows) {
                    // Intersecting keeps whatever clip the caller has set; restore() then lifts
                    // only this box's clip.
                    painter.save();
                    painter.setClipRect(box, Qt::IntersectClip);
                }
                // Shaping takes the painter's current font, so this must follow setFont.
                const auto& shaped = shaped_.of(run, painter.font(), *device);
                // Black is the pen between items, so only other colours set it and put it back;
                // the top byte is ignored, and 0xff000000 counts as black.
                const bool coloured = (run.color & 0xffffff) != 0;
                if (coloured) painter.setPen(QPen(QColor::fromRgb(run.color)));
                for (size_t i = 0; i < run.lines.size(); ++i) {
                    const QPointF at(box.left() + run.lines[i].x * sx,
                                     box.top() + run.lines[i].baseline * sy);
                    for (const QGlyphRun& glyphs : shaped[i]) {
                        painter.drawGlyphRun(at, glyphs);
                        drawMissingGlyphBoxes(painter, at, glyphs);
                    }
                }
                if (coloured) painter.setPen(QPen(Qt::black));
                if (run.overflows) painter.restore();
                break;
            }
            case ItemKind::Picture: {
                // The generation fitted the box to the picture; scaled smoothly, as printed.
                const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                painter.drawImage(box, document.pictures[size_t(item.picture)]);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                break;
            }
        }
    }
}

QPageLayout pageLayout(const Document& document) {
    const PageSetup& p = document.page;
    const QSizeF mm = p.sizeMm();
    // The exact match keeps Qt from replacing the size with a nearby standard one.
    const QPageSize size(mm, QPageSize::Millimeter, QStringLiteral("Ostrivan %1x%2").arg(mm.width()).arg(mm.height()),
                         QPageSize::ExactMatch);
    // Portrait means the size is taken as given: a sheet 297 mm wide and 210 mm high stays that
    // way, where Landscape would have Qt turn it.
    return QPageLayout(size, QPageLayout::Portrait, p.marginsMm(), QPageLayout::Millimeter);
}

}  // namespace ostrivan::render
