// SPDX-License-Identifier: Apache-2.0
#include "designer/view/ColumnDrop.h"

#include <QDropEvent>
#include <QMimeData>

#include <cmath>

#include "designer/ColumnPlacement.h"
#include "designer/TemplateDocument.h"
#include "designer/view/ColumnTree.h"
#include "designer/view/DesignPageView.h"

namespace ostrivan::designer {

// Turns a column dragged over the page into a field placed in a band. The constructor makes this
// object an event filter of the page, so drag events are answered here before the page gets them.
// Enter and move only say whether a drop would be taken; the drop repeats the same tests and then
// has ColumnPlacement change the document. The page is its QObject parent and so deletes it.
ColumnDrop::ColumnDrop(DesignPageView& page, TemplateDocument& document)
    : QObject(&page), page_(page), document_(document) {
    page.setAcceptDrops(true);
    page.installEventFilter(this);
}

ColumnDrop::Place ColumnDrop::placeAt(const QPoint& pos) const {
    Place place;
    for (int b = 0; b < document_.bandCount(); ++b) {
        const QRect strip = page_.itemRect({b, -1});
        if (!strip.contains(pos)) continue;
        auto tenths = [this](int pixels) {
            // Pixels become tenths first, then the nearest grid step: at 0.5 pixels a tenth and a
            // grid of 25, 33 pixels are 66 tenths and land on 75.
            const int t = int(std::lround(pixels / page_.scale()));
            const int grid = page_.grid();
            return grid > 0 ? int(std::lround(double(t) / grid)) * grid : t;
        };
        place.band = b;
        place.x = tenths(pos.x() - strip.left());
        place.y = tenths(pos.y() - strip.top());
        break;
    }
    return place;
}

bool ColumnDrop::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &page_) return false;
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            const bool takes =
                ColumnTree::columnOf(drag->mimeData()) && placeAt(drag->position().toPoint()).band >= 0;
            if (takes)
                drag->acceptProposedAction();
            else
                drag->ignore();
            // True in both cases: a refused drag is answered too, and goes no further.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const auto column = ColumnTree::columnOf(drop->mimeData());
            const Place place = placeAt(drop->position().toPoint());
            if (!column || place.band < 0) {
                drop->ignore();
                return true;
            }
            const std::vector<DesignItem> placed = ColumnPlacement::place(
                document_, place.band, place.x, place.y, column->first, column->second);
            drop->acceptProposedAction();
            if (!placed.empty()) page_.select({placed.front()});
            // With the focus on the page, the arrow keys and Delete act on the selection at once.
            page_.setFocus();
            return true;
        }
        default:
            return false;
    }
}

}  // namespace ostrivan::designer
