// SPDX-License-Identifier: Apache-2.0
#include "designer/view/DesignRuler.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

#include "designer/view/DesignPageView.h"

namespace ostrivan::designer {

// Draws a millimetre ruler for the designer's page, along its top or down its left side by the
// orientation given. It keeps no copy of the page's state: each paint asks the page again for its
// scale, its bands and its selection, and viewChanged just schedules that paint. pixelAt turns
// tenths of a millimetre into page pixels, and fromPage turns those into the ruler's own.
// paintEvent lays down the paper first, the marks over it and the ticks last, so the numbers stay
// readable on a marked stretch.
DesignRuler::DesignRuler(Qt::Orientation orientation, DesignPageView& page, QWidget* parent)
    : QWidget(parent), orientation_(orientation), page_(page) {
    setObjectName(orientation == Qt::Horizontal ? QStringLiteral("rulerTop") : QStringLiteral("rulerLeft"));
    if (orientation == Qt::Horizontal)
        setFixedHeight(kThickness);
    else
        setFixedWidth(kThickness);
    // update is overloaded, so the form without arguments has to be named. Several calls before
    // the next paint are merged into one.
    connect(&page_, &DesignPageView::viewChanged, this, qOverload<>(&QWidget::update));
}

QSize DesignRuler::sizeHint() const {
    return orientation_ == Qt::Horizontal ? QSize(200, kThickness) : QSize(kThickness, 200);
}

int DesignRuler::fromPage(int along) const {
    // Through the window, so the page's scrolling (its place in the scroll area) counts.
    const QPoint onPage = orientation_ == Qt::Horizontal ? QPoint(along, 0) : QPoint(0, along);
    const QPoint here = mapFromGlobal(page_.mapToGlobal(onPage));
    return orientation_ == Qt::Horizontal ? here.x() : here.y();
}

int DesignRuler::pixelAt(int tenths, int band) const {
    const int along = int(std::lround(tenths * page_.scale()));
    if (orientation_ == Qt::Horizontal) return fromPage(DesignPageView::kGutter + along);
    return fromPage(page_.bandTop(std::max(0, band)) + along);
}

std::vector<std::pair<int, int>> DesignRuler::marks() const {
    std::vector<std::pair<int, int>> marked;
    for (const DesignItem& item : page_.selection()) {
        if (!item.isControl()) continue;
        const QRect r = page_.shownRect(item);
        // right() and bottom() are the last pixels inside a QRect, hence the + 1: left 10 and
        // width 20 give right 29 and the pair (10, 30).
        marked.push_back(orientation_ == Qt::Horizontal
                             ? std::pair{fromPage(r.left()), fromPage(r.right() + 1)}
                             : std::pair{fromPage(r.top()), fromPage(r.bottom() + 1)});
    }
    return marked;
}

// The origin is a pixel on the ruler, the length is in tenths. The scale must be above 0, or the
// search for a tick step would not end.
void DesignRuler::paintScale(QPainter& painter, int origin, int length) const {
    const double s = page_.scale();
    // A tick each millimetre (each 5 when they crowd), a number each 10 (each 20, 50 or 100).
    int tick = 10;
    while (tick * s < 4) tick *= 5;
    // At 0.3 pixels a tenth, 100 tenths take 30 pixels, too few for a number, so the step becomes
    // 200 (60 pixels) and the later factors change nothing.
    int label = 100;
    for (int times : {2, 5, 2, 5})
        if (label * s < 34) label *= times;
    const bool across = orientation_ == Qt::Horizontal;
    const int extent = across ? width() : height();
    painter.setPen(QColor(0x40, 0x40, 0x40));
    for (int t = 0; t <= length; t += tick) {
        const int at = origin + int(std::lround(t * s));
        // A tick a little before the start is still drawn, as its number reaches up to 42 pixels
        // past it and may show.
        if (at < -40) continue;
        if (at > extent) break;
        const int size = t % label == 0 ? kThickness - 4 : (t % (5 * tick) == 0 ? 8 : 4);
        if (across)
            painter.drawLine(at, kThickness - 1, at, kThickness - 1 - size);
        else
            painter.drawLine(kThickness - 1, at, kThickness - 1 - size, at);
        if (t % label != 0) continue;
        const QString number = QString::number(t / 10);
        if (across) {
            painter.drawText(QRect(at + 2, 0, 40, kThickness - 8), Qt::AlignLeft | Qt::AlignTop, number);
        } else {
            // Turned by 90 degrees, the text runs down the ruler and negative y points into it.
            // The restore keeps the next tick unturned.
            painter.save();
            painter.translate(0, at + 2);
            painter.rotate(90);
            painter.drawText(QRect(0, -kThickness + 6, 40, kThickness - 8), Qt::AlignLeft | Qt::AlignTop,
                             number);
            painter.restore();
        }
    }
}

void DesignRuler::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    QFont small = font();
    small.setPixelSize(9);
    painter.setFont(small);
    const bool across = orientation_ == Qt::Horizontal;
    const QColor paper(0xfa, 0xfa, 0xfa), mark(0xa8, 0xcc, 0xf5);
    // The ruler's white is the page (the bands' width across, each band's height down).
    std::vector<std::pair<int, int>> spans;  // origin and length in tenths
    if (across) {
        const int width = page_.pageWidth();
        spans.push_back({pixelAt(0), width});
        painter.fillRect(QRect(pixelAt(0), 0, pixelAt(width) - pixelAt(0), kThickness), paper);
    } else {
        // Each band has a zero of its own, and the gaps between bands keep the window's colour.
        for (int b = 0; b < page_.bandCount(); ++b) {
            spans.push_back({pixelAt(0, b), page_.bandHeight(b)});
            painter.fillRect(
                QRect(0, pixelAt(0, b), kThickness, pixelAt(page_.bandHeight(b), b) - pixelAt(0, b)), paper);
        }
    }
    // At least one pixel is filled, so a very thin control still leaves a mark.
    for (const auto& [from, to] : marks()) {
        if (across)
            painter.fillRect(QRect(from, 0, std::max(1, to - from), kThickness), mark);
        else
            painter.fillRect(QRect(0, from, kThickness, std::max(1, to - from)), mark);
    }
    for (const auto& [origin, length] : spans) paintScale(painter, origin, length);
    painter.setPen(QColor(0x90, 0x90, 0x90));
    if (across)
        painter.drawLine(0, kThickness - 1, width(), kThickness - 1);
    else
        painter.drawLine(kThickness - 1, 0, kThickness - 1, height());
}

}  // namespace ostrivan::designer
