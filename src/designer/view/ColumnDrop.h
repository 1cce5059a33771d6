/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QObject>
#include <QPoint>

namespace ostrivan::designer {

class DesignPageView;
class TemplateDocument;

// Columns dropped onto the designer's page: a column dragged from the data panel (ColumnTree)
// and let go over a band places its field there, at the place let go (snapped to the grid), and
// its label in the page header (ColumnPlacement), as one undoable change; the field is picked.
// It watches the page's drag events, so the page itself knows nothing of columns.
class ColumnDrop : public QObject {
    Q_OBJECT

public:
    ColumnDrop(DesignPageView& page, TemplateDocument& document);

    // The band under `pos` (a point of the page) and the place in it, tenths of a millimetre,
    // snapped; band -1 when it is over no band.
    struct Place {
        int band = -1;
        int x = 0, y = 0;
    };
    Place placeAt(const QPoint& pos) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DesignPageView& page_;
    TemplateDocument& document_;
};

}  // namespace ostrivan::designer
