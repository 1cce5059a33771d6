// SPDX-License-Identifier: Apache-2.0
#include "designer/view/DesignPageView.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QJsonArray>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "designer/TemplateDocument.h"
#include "render/Painter.h"

namespace ostrivan::designer {

// Draws the template's bands one under another and turns the mouse and keys into changes of the
// document. The document counts in tenths of a millimetre; itemRect turns them into pixels, and
// both painting and hit testing use it. A press sets drag_ and pressedAt_, moves change only
// draggedTo_ for the preview, and the release writes the result to the document. The document's
// changed signal then brings rebuild, which renews the cached pictures, heights and page width and
// drops selected items that are gone.
DesignPageView::DesignPageView(TemplateDocument& document, QWidget* parent)
    : QWidget(parent), document_(document) {
    setObjectName(QStringLiteral("designPage"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    connect(&document_, &TemplateDocument::changed, this, &DesignPageView::rebuild);
    rebuild();
}

double DesignPageView::scale() const {
    // Pixels per tenth of a millimetre, an inch being 254 tenths: 96 dpi at zoom 1 gives about
    // 0.378, so a control 100 tenths wide takes 38 pixels.
    return logicalDpiX() / 254.0 * zoom_;
}

void DesignPageView::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, 0.25, 4.0);
    updateGeometry();
    // updateGeometry only tells a layout that the hint changed; the resize gives the page its new
    // size where no layout manages it.
    resize(sizeHint());
    update();
    emit viewChanged();
}

void DesignPageView::setGrid(int tenths) {
    // Zero turns snapping off, and a negative step counts as zero.
    grid_ = std::max(0, tenths);
    update();
}

void DesignPageView::setGridShown(bool shown) {
    gridShown_ = shown;
    update();
}

int DesignPageView::shownGridStep() const {
    // With no grid the dots stand 10 tenths apart. At 0.378 pixels a tenth that is 3.8 pixels, so
    // the first factor makes it 50 tenths, 18.9 pixels, and the other factors are passed over.
    int step = grid_ > 0 ? grid_ : 10;
    // Dots closer than 6 pixels would grey the band over: every fifth (then tenth) alone.
    for (int times : {5, 2, 5, 2})
        if (step * scale() < 6) step *= times;
    return step;
}

void DesignPageView::rebuild() {
    const QJsonObject layout = document_.layout();
    pictures_.build(layout, document_.folder());
    heights_.clear();
    for (const QJsonValue& band : layout.value("bands").toArray())
        heights_.push_back(band.toObject().value("height").toInt());
    const QJsonObject report = layout.value("report").toObject();
    // Paper less both side margins: 2100 with margins of 150 gives 1800. The floor of 100 leaves a
    // strip to draw when the width is missing or the margins take it all.
    pageWidth_ = std::max(100, report.value("paper").toObject().value("width").toInt() -
                                   report.value("margins").toObject().value("left").toInt() -
                                   report.value("margins").toObject().value("right").toInt());
    // What was selected and is gone (an undo of an add, a delete) leaves the selection.
    std::vector<DesignItem> kept;
    // Items are band and control indices, so only their range is checked: an index that still
    // exists stays selected, whichever control it now names.
    for (const DesignItem& item : selection_)
        if (item.band < document_.bandCount() &&
            (!item.isControl() || item.control < document_.controlCount(item.band)))
            kept.push_back(item);
    const bool lost = kept.size() != selection_.size();
    selection_ = kept;
    updateGeometry();
    resize(sizeHint());
    update();
    emit viewChanged();
    // Sent last, when the heights, the size and the selection already agree for whoever listens.
    if (lost) emit selectionChanged();
}

QSize DesignPageView::sizeHint() const {
    const int height = heights_.empty()
                           ? 0
                           : bandTop(int(heights_.size()) - 1) + int(std::lround(heights_.back() * scale()));
    return {kGutter + int(std::lround(pageWidth_ * scale())) + 2 * kBandGap, height + 2 * kBandGap};
}

int DesignPageView::bandHeight(int band) const {
    return band >= 0 && band < int(heights_.size()) ? heights_[size_t(band)] : 0;
}

int DesignPageView::bandTop(int band) const {
    // Summed unrounded and rounded once at the end, so that rounding errors do not add up over
    // many bands.
    double y = kBandGap;
    for (int i = 0; i < band && i < int(heights_.size()); ++i) y += heights_[size_t(i)] * scale() + kBandGap;
    return int(std::lround(y));
}

QRect DesignPageView::itemRect(const DesignItem& item) const {
    // The report has no place on the page, so it gives an empty rectangle, which contains no
    // point.
    if (item.isReport() || item.band >= int(heights_.size())) return {};
    const int top = bandTop(item.band);
    if (item.isBand())
        return {kGutter, top, int(std::lround(pageWidth_ * scale())),
                int(std::lround(heights_[size_t(item.band)] * scale()))};
    const QJsonObject c = document_.object(item);
    // Width and height are at least 2 pixels, so a control of zero width or height can still be
    // seen and hit.
    return QRect(kGutter + int(std::lround(c.value("x").toInt() * scale())),
                 top + int(std::lround(c.value("y").toInt() * scale())),
                 std::max(2, int(std::lround(c.value("w").toInt() * scale()))),
                 std::max(2, int(std::lround(c.value("h").toInt() * scale()))));
}

QRect DesignPageView::shownRect(const DesignItem& item) const {
    QRect r = itemRect(item);
    // The preview follows the mouse pixel by pixel, while the release snaps the distance, so a
    // control may settle a little beside where it was last drawn.
    if (drag_ == Drag::Move && item.isControl()) r.translate(draggedTo_ - pressedAt_);
    if (drag_ == Drag::Resize && item.isControl())
        r.setBottomRight(r.bottomRight() + draggedTo_ - pressedAt_);
    return r;
}

void DesignPageView::select(const std::vector<DesignItem>& items) {
    // The argument may be selection_ itself, as after a Ctrl click; assigning a vector to itself
    // leaves it unchanged.
    selection_ = items;
    update();
    emit selectionChanged();
    emit viewChanged();
}

QStringList DesignPageView::bandLabelLines(int band, QFont* font) const {
    const QJsonObject b = document_.layout().value("bands").toArray().at(band).toObject();
    const QString kind = b.value("kind").toString(), name = b.value("name").toString();
    const int height = int(std::lround(bandHeight(band) * scale()));
    QFont f = this->font();
    QFontMetrics metrics(f);
    QStringList lines;
    // Two lines when both fit, else one, and a smaller font when even one is too tall. With a line
    // spacing of 15 pixels a band of 30 gets two lines and a band of 20 gets one.
    if (height >= 2 * metrics.lineSpacing()) {
        lines << kind << name;
    } else {
        lines << (name.isEmpty() ? kind : kind + u' ' + name);
        if (metrics.height() > height) {
            f.setPixelSize(std::max(7, height - 1));
            metrics = QFontMetrics(f);
        }
    }
    // Shortened with the metrics of the font finally chosen, to the width paintEvent draws the
    // label in; the caller must therefore draw with the font handed back.
    for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, kGutter - 10);
    if (font) *font = f;
    return lines;
}

QString DesignPageView::bandLabelTip(int band) const {
    const QJsonObject b = document_.layout().value("bands").toArray().at(band).toObject();
    // Kind and name in full, as the label may have cut them short; a height of 125 tenths reads
    // 12.5 mm.
    return QStringLiteral("%1 %2(高 %3 mm)")
        .arg(b.value("kind").toString(), b.value("name").toString())
        .arg(bandHeight(band) / 10.0);
}

bool DesignPageView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // Only the gutter has tips; anywhere else -1 hides one still showing.
        const int band = help->pos().x() < kGutter ? bandAt(help->pos()) : -1;
        if (band >= 0)
            QToolTip::showText(help->globalPos(), bandLabelTip(band), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void DesignPageView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor(0x80, 0x80, 0x80));
    const QJsonArray bands = document_.layout().value("bands").toArray();
    for (int b = 0; b < int(heights_.size()); ++b) {
        const QRect strip = itemRect({b, -1});
        painter.fillRect(QRect(0, strip.top(), kGutter - 4, strip.height()), QColor(0xe8, 0xe8, 0xe8));
        const QJsonObject band = bands.at(b).toObject();
        painter.setPen(Qt::black);
        QFont font;
        const QStringList lines = bandLabelLines(b, &font);
        painter.save();
        painter.setFont(font);
        painter.setClipRect(QRect(0, strip.top(), kGutter - 4, strip.height()));
        painter.drawText(QRect(4, strip.top(), kGutter - 10, strip.height()), Qt::AlignLeft | Qt::AlignTop,
                         lines.join(u'\n'));
        painter.restore();
        painter.fillRect(strip, Qt::white);
        // Each band has a picture of its own, clipped to its strip so that it cannot run into the
        // next band. A band without one shows the reason in red.
        if (const engine::Document* picture = pictures_.document(b)) {
            painter.save();
            painter.setClipRect(strip);
            painter.translate(strip.topLeft());
            // zoom_ and not scale(), which would multiply by the pixels per tenth as well.
            painter.scale(zoom_, zoom_);
            render::paintPage(*picture, 1, painter);
            painter.restore();
        } else {
            painter.setPen(Qt::red);
            painter.drawText(strip.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             pictures_.failure(b));
        }
        if (gridShown_ && strip.intersects(event->rect())) {
            // Only the dots in the part repainted: a key's move repaints little.
            const QRect area = strip.intersected(event->rect());
            const int step = shownGridStep();
            const double s = scale();
            QPolygon dots;
            // The first grid step inside the area, counted from the strip's edge so that partial
            // repaints hit the same dots. At 0.5 pixels a tenth and a step of 50, an area starting
            // 60 pixels in gives 2.4 steps, rounded up to 3: 150 tenths, or 75 pixels.
            const int firstX = int(std::ceil((area.left() - strip.left()) / s / step)) * step;
            const int firstY = int(std::ceil((area.top() - strip.top()) / s / step)) * step;
            for (int y = firstY; strip.top() + y * s <= area.bottom(); y += step)
                for (int x = firstX; strip.left() + x * s <= area.right(); x += step)
                    dots << QPoint(strip.left() + int(std::lround(x * s)),
                                   strip.top() + int(std::lround(y * s)));
            painter.setPen(QPen(QColor(0x9a, 0xa8, 0xbc), 1));
            painter.drawPoints(dots);
        }
        // The controls' outlines, faint, so an empty label or a field can be found and picked: a
        // pixel outside the box, so its frame lines (inside the box's edges) show whole.
        painter.setPen(QPen(QColor(0xb0, 0xc4, 0xde), 0, Qt::DotLine));
        for (int c = 0; c < document_.controlCount(b); ++c)
            painter.drawRect(itemRect({b, c}).adjusted(-1, -1, 0, 0));
    }
    // Drawn after all the bands, so no later strip covers a mark. During a drag only these marks
    // move; the band pictures stay as they are until the document changes.
    for (const DesignItem& item : selection_) {
        const QRect r = shownRect(item);
        painter.setPen(QPen(QColor(0x1e, 0x6f, 0xd9), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        if (item.isControl())
            painter.fillRect(QRect(r.right() - kHandle + 1, r.bottom() - kHandle + 1, kHandle, kHandle),
                             QColor(0x1e, 0x6f, 0xd9));
    }
    if (drag_ == Drag::Rubber) {
        painter.setPen(QPen(QColor(0x1e, 0x6f, 0xd9), 1, Qt::DashLine));
        painter.setBrush(QColor(0x1e, 0x6f, 0xd9, 40));
        painter.drawRect(QRect(pressedAt_, draggedTo_).normalized());
    }
    if (drag_ == Drag::BandHeight && draggedBand_ >= 0) {
        const QRect strip = itemRect({draggedBand_, -1});
        painter.setPen(QPen(QColor(0x1e, 0x6f, 0xd9), 2, Qt::DashLine));
        // The strip keeps its old height during the drag, and this line shows where its bottom
        // edge would go.
        const int y = strip.bottom() + draggedTo_.y() - pressedAt_.y();
        painter.drawLine(strip.left(), y, strip.right(), y);
    }
}

DesignItem DesignPageView::controlAt(const QPoint& pos) const {
    // The one painted last is over the others, so it is the one picked.
    for (int b = int(heights_.size()) - 1; b >= 0; --b) {
        const std::vector<int> order = document_.paintOrder(b);
        for (auto c = order.rbegin(); c != order.rend(); ++c)
            if (itemRect({b, *c}).contains(pos)) return {b, *c};
    }
    return {};
}

int DesignPageView::bandAt(const QPoint& pos) const {
    for (int b = 0; b < int(heights_.size()); ++b) {
        const QRect strip = itemRect({b, -1});
        // Only the height on the page counts, so the gutter and the space to the right belong to
        // the band too, as does the upper half of the gap below it. The lower half belongs to no
        // band.
        if (pos.y() >= strip.top() && pos.y() <= strip.bottom() + kBandGap / 2) return b;
    }
    return -1;
}

int DesignPageView::snapped(int tenths) const {
    // To the nearest step: on a grid of 25, 37 gives 25 and 38 gives 50.
    return grid_ > 0 ? int(std::lround(double(tenths) / grid_)) * grid_ : tenths;
}

QPoint DesignPageView::dragTenths(const QPoint& pos) const {
    const QPoint d = pos - pressedAt_;
    // The distance is snapped, not the place reached: on a grid of 10, a drag of 18 tenths is a
    // move of 20, whether the control stood at 10 or at 13.
    return {snapped(int(std::lround(d.x() / scale()))), snapped(int(std::lround(d.y() / scale())))};
}

// The targets are tried in a fixed order and the first hit wins: resize handles, band edges,
// controls, then free space. Handles and edges have to come before the controls they may lie over,
// or a press there would start a move.
void DesignPageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    pressedAt_ = draggedTo_ = pos;
    // The handle of a selected control resizes it, and the others selected with it.
    for (const DesignItem& item : selection_) {
        const QRect r = itemRect(item);
        if (item.isControl() &&
            QRect(r.right() - kHandle, r.bottom() - kHandle, kHandle + 2, kHandle + 2).contains(pos)) {
            drag_ = Drag::Resize;
            return;
        }
    }
    // A band's bottom edge sets its height.
    for (int b = 0; b < int(heights_.size()); ++b) {
        const QRect strip = itemRect({b, -1});
        if (pos.x() >= strip.left() && pos.x() <= strip.right() && std::abs(pos.y() - strip.bottom()) <= 2) {
            drag_ = Drag::BandHeight;
            draggedBand_ = b;
            select({{b, -1}});
            return;
        }
    }
    const DesignItem hit = controlAt(pos);
    const bool adding = event->modifiers() & Qt::ControlModifier;
    if (hit.isControl()) {
        auto it = std::find(selection_.begin(), selection_.end(), hit);
        // Ctrl adds the control or takes it out and returns with drag_ still None, so no move can
        // follow from this press.
        if (adding) {
            if (it != selection_.end())
                selection_.erase(it);
            else
                selection_.push_back(hit);
            select(selection_);
            return;
        }
        // A control already selected leaves the selection alone, so that pressing one of several
        // drags them all.
        if (it == selection_.end()) select({hit});
        drag_ = Drag::Move;
        return;
    }
    // A free place: the band, and a rubber band from here.
    const int band = bandAt(pos);
    // Kept for the release, since Ctrl may be up by then: it decides whether the controls selected
    // before stay beside those the rubber band picks.
    adding_ = adding;
    // The band is selected at the press already, so a plain click needs nothing more at the
    // release.
    if (!adding) select(band >= 0 ? std::vector<DesignItem>{{band, -1}} : std::vector<DesignItem>{});
    drag_ = Drag::Rubber;
}

void DesignPageView::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ == Drag::None) {
        // The cursor says where a drag resizes.
        const QPoint pos = event->position().toPoint();
        Qt::CursorShape shape = Qt::ArrowCursor;
        for (const DesignItem& item : selection_) {
            const QRect r = itemRect(item);
            if (item.isControl() &&
                QRect(r.right() - kHandle, r.bottom() - kHandle, kHandle + 2, kHandle + 2).contains(pos))
                shape = Qt::SizeFDiagCursor;
        }
        for (int b = 0; b < int(heights_.size()); ++b)
            if (std::abs(pos.y() - itemRect({b, -1}).bottom()) <= 2 && pos.x() >= kGutter)
                shape = Qt::SizeVerCursor;
        setCursor(shape);
        return;
    }
    draggedTo_ = event->position().toPoint();
    update();
    if (drag_ == Drag::Move || drag_ == Drag::Resize) emit viewChanged();  // the rulers' marks follow
}

void DesignPageView::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_ == Drag::None || event->button() != Qt::LeftButton) return;
    const Drag drag = drag_;
    // Cleared before the document changes: the repaint that follows would otherwise have shownRect
    // add the drag distance to controls already moved.
    drag_ = Drag::None;
    draggedTo_ = event->position().toPoint();
    // In snapped tenths. For a band's height it is added to the old height and held at zero, so a
    // band of 50 pulled up by 80 ends at 0.
    const QPoint d = dragTenths(draggedTo_);
    std::vector<DesignItem> controls;
    for (const DesignItem& item : selection_)
        if (item.isControl()) controls.push_back(item);
    if (drag == Drag::Move)
        document_.moveControls(controls, d.x(), d.y(), 0, 0);
    else if (drag == Drag::Resize)
        document_.moveControls(controls, 0, 0, d.x(), d.y());
    else if (drag == Drag::Rubber) {
        const QRect area = QRect(pressedAt_, draggedTo_).normalized();
        if (area.width() < 3 && area.height() < 3) return update();  // a click, not a drag
        std::vector<DesignItem> picked;
        if (adding_)
            for (const DesignItem& item : selection_)
                if (item.isControl()) picked.push_back(item);
        // A control touched even in part is picked, and one already kept from before is not added
        // twice.
        for (int b = 0; b < int(heights_.size()); ++b)
            for (int c = 0; c < document_.controlCount(b); ++c)
                if (itemRect({b, c}).intersects(area) &&
                    std::find(picked.begin(), picked.end(), DesignItem{b, c}) == picked.end())
                    picked.push_back({b, c});
        // A rubber band that touches no control leaves nothing selected, not even the band picked
        // at the press, unless Ctrl kept some controls.
        select(picked);
    } else if (drag == Drag::BandHeight && d.y() != 0)
        document_.setKeys({draggedBand_, -1},
                          {{"height", std::max(0, heights_[size_t(draggedBand_)] + d.y())}},
                          QStringLiteral("改变带高"));
    update();
}

void DesignPageView::keyPressEvent(QKeyEvent* event) {
    std::vector<DesignItem> controls;
    for (const DesignItem& item : selection_)
        if (item.isControl()) controls.push_back(item);
    // 10 tenths are 1 mm and 50 are 5 mm, whatever the grid is.
    const int step = event->modifiers() & Qt::ShiftModifier ? 50 : 10;
    int dx = 0, dy = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            dx = -step;
            break;
        case Qt::Key_Right:
            dx = step;
            break;
        case Qt::Key_Up:
            dy = -step;
            break;
        case Qt::Key_Down:
            dy = step;
            break;
        case Qt::Key_Delete:
            document_.removeControls(controls);
            return;
        default:
            // QWidget ignores the key, which lets it go on to the parent.
            return QWidget::keyPressEvent(event);
    }
    // With no control selected an arrow key changes nothing, yet it counts as handled and does not
    // reach the parent.
    if (controls.empty()) return;
    if (event->modifiers() & Qt::ControlModifier)
        document_.moveControls(controls, 0, 0, dx, dy);
    else
        document_.moveControls(controls, dx, dy, 0, 0);
}

}  // namespace ostrivan::designer
