#include "engine/Painter.h"

#include <algorithm>

#include <QGlyphRun>
#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include "app/Error.h"
#include "engine/Fonts.h"
#include "engine/PdfWriter.h"

namespace ostrivan::engine {

const std::vector<QList<QGlyphRun>>& shapedLines(const TextRun& run, const QFont& font,
                                                 QPaintDevice* device) {
    // Shaped once per run and device; the header's runs repeat on every page.
    if (run.shapedDpiX == device->logicalDpiX() && run.shapedDpiY == device->logicalDpiY()) return run.shaped;
    run.shaped.clear();
    for (const TextLine& line : run.lines) {
        QTextLayout layout(line.text, font, device);
        layout.beginLayout();
        QTextLine l = layout.createLine();
        l.setNumColumns(int(line.text.size()));
        l.setPosition(QPointF(0, -l.ascent()));
        layout.endLayout();
        // Qt hands back one run per font in no fixed order; drawn left to right, a line mixing
        // fonts stays one word for text extraction.
        QList<QGlyphRun> glyphs = layout.glyphRuns();
        std::sort(glyphs.begin(), glyphs.end(), [](const QGlyphRun& a, const QGlyphRun& b) {
            const qreal ax = a.positions().isEmpty() ? 0 : a.positions().first().x();
            const qreal bx = b.positions().isEmpty() ? 0 : b.positions().first().x();
            return ax < bx;
        });
        run.shaped.push_back(std::move(glyphs));
    }
    run.shapedDpiX = device->logicalDpiX();
    run.shapedDpiY = device->logicalDpiY();
    return run.shaped;
}

void paintPage(const Document& document, int page, QPainter& painter) {
    if (page < 1 || page > document.pageCount())
        throw Error(QStringLiteral("报表没有第 %1 页(共 %2 页)").arg(page).arg(document.pageCount()));
    const QPaintDevice* device = painter.device();
    const double sx = device->logicalDpiX() / 254.0, sy = device->logicalDpiY() / 254.0;
    const QPen rulePen(Qt::black, 0);  // cosmetic: one device pixel wide
    painter.setPen(QPen(Qt::black));
    painter.setBrush(Qt::NoBrush);
    int currentFont = -1;
    for (const Item& item : document.pages[page - 1].items) {
        const QRectF box(item.x * sx, item.y * sy, item.w * sx, item.h * sy);
        switch (item.kind) {
            case ItemKind::Fill:
                painter.fillRect(box, item.black ? Qt::black : Qt::white);
                break;
            case ItemKind::Rule: {
                painter.setPen(rulePen);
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
                    painter.save();
                    painter.setClipRect(box, Qt::IntersectClip);
                }
                const auto& shaped = shapedLines(run, painter.font(), painter.device());
                for (size_t i = 0; i < run.lines.size(); ++i) {
                    const QPointF at(box.left() + run.lines[i].x * sx,
                                     box.top() + run.lines[i].baseline * sy);
                    for (const QGlyphRun& glyphs : shaped[i]) painter.drawGlyphRun(at, glyphs);
                }
                if (run.overflows) painter.restore();
                break;
            }
        }
    }
}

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

void writePdf(const Document& document, QIODevice& out, const QString& title) {
    if (document.pageCount() == 0) throw Error(QStringLiteral("报表“%1”没有可输出的页面").arg(title));
    ensureFonts();
    if (writeTrueTypePdf(document, out, title)) return;
    writePdfThroughQt(document, out, title);
}

void writePdfThroughQt(const Document& document, QIODevice& out, const QString& title) {
    if (document.pageCount() == 0) throw Error(QStringLiteral("报表“%1”没有可输出的页面").arg(title));
    ensureFonts();
    QPdfWriter writer(&out);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Ostrivan"));
    if (!writer.setPageLayout(pageLayout(document)))
        throw Error(QStringLiteral("PDF 输出不接受页面设置 %1 x %2 mm")
                        .arg(document.page.paperWidth / 10.0)
                        .arg(document.page.paperLength / 10.0));
    QPainter painter;
    if (!painter.begin(&writer)) throw Error(QStringLiteral("无法开始写入 PDF 文件“%1”").arg(title));
    // QPdfWriter's origin is the printable area; the document's is the paper corner.
    const QPointF origin = writer.pageLayout().paintRectPixels(writer.resolution()).topLeft();
    for (int page = 1; page <= document.pageCount(); ++page) {
        if (page > 1) writer.newPage();
        painter.save();
        painter.translate(-origin);
        paintPage(document, page, painter);
        painter.restore();
    }
    painter.end();
}

}  // namespace ostrivan::engine
