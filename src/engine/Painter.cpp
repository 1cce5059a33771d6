/*
 * Replays the laid-out items of one page on a QPainter, scaling tenths of a millimetre to the
 * pixels of the painter's own device, and turns the page set-up into a Qt page layout. Items are
 * drawn in stored order, so a later one covers an earlier one. Text takes its glyphs from shaped_,
 * which hands back the shaped lines of a run for the current font and device.
 */
#include "engine/Painter.h"

#include <QGlyphRun>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintDevice>
#include <QPainter>

#include "app/Error.h"

namespace ostrivan::engine {

void paintPage(const Document& document, int page, QPainter& painter) {
    PagePainter(document).paint(page, painter);
}

void PagePainter::paint(int page, QPainter& painter) {
    const Document& document = document_;
    if (page < 1 || page > document.pageCount())
        throw Error(QStringLiteral("报表没有第 %1 页(共 %2 页)").arg(page).arg(document.pageCount()));
    const QPaintDevice* device = painter.device();
    // An inch is 254 tenths of a millimetre: at 600 dpi, a box 127 units wide becomes 300 pixels.
    const double sx = device->logicalDpiX() / 254.0, sy = device->logicalDpiY() / 254.0;
    const QPen rulePen(Qt::black, 0);  // cosmetic: one device pixel wide
    painter.setPen(QPen(Qt::black));
    painter.setBrush(Qt::NoBrush);
    // No font index equals -1, so the first text item sets its font; later ones do so only on a
    // change.
    int currentFont = -1;
    for (const Item& item : document.pages[page - 1].items) {
        const QRectF box(item.x * sx, item.y * sy, item.w * sx, item.h * sy);
        switch (item.kind) {
            case ItemKind::Fill:
                painter.fillRect(box, item.black ? Qt::black : Qt::white);
                break;
            case ItemKind::Rule: {
                painter.setPen(rulePen);
                // The line runs through the middle of the box, whose height does not change its
                // thickness.
                const double mid = box.center().y();
                painter.drawLine(QPointF(box.left(), mid), QPointF(box.right(), mid));
                painter.setPen(QPen(Qt::black));
                break;
            }
            case ItemKind::Text: {
                const TextRun& run = *item.text;
                if (run.font != currentFont) {
                    painter.setFont(document.fonts[run.font]);
                    currentFont = run.font;
                }
                if (run.overflows) {
                    // The font is set before this save, so the restore below drops only the clip
                    // and currentFont stays true.
                    painter.save();
                    painter.setClipRect(box, Qt::IntersectClip);
                }
                const auto& shaped = shaped_.of(run, painter.font(), *device);
                // shaped[i] belongs to run.lines[i]; one line may hold several glyph runs.
                for (size_t i = 0; i < run.lines.size(); ++i) {
                    const QPointF at(box.left() + run.lines[i].x * sx,
                                     box.top() + run.lines[i].baseline * sy);
                    for (const QGlyphRun& glyphs : shaped[i]) painter.drawGlyphRun(at, glyphs);
                }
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

// Tenths become millimetres, 2100 giving 210.0. The orientation stays portrait even for wide
// paper, so width and length are not swapped.
QPageLayout pageLayout(const Document& document) {
    const PageSetup& p = document.page;
    const QPageSize size(QSizeF(p.paperWidth / 10.0, p.paperLength / 10.0), QPageSize::Millimeter,
                         QStringLiteral("Ostrivan %1x%2").arg(p.paperWidth / 10.0).arg(p.paperLength / 10.0),
                         QPageSize::ExactMatch);
    return QPageLayout(
        size, QPageLayout::Portrait,
        QMarginsF(p.leftMargin / 10.0, p.topMargin / 10.0, p.rightMargin / 10.0, p.bottomMargin / 10.0),
        QPageLayout::Millimeter);
}

}  // namespace ostrivan::engine
