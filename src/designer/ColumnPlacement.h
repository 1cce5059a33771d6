/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

#include <vector>

#include "designer/DataColumn.h"
#include "designer/DesignItem.h"

namespace ostrivan::designer {

class TemplateDocument;

// A column of a template's table placed on a band: a data field (TQRDBText) at the place given,
// sized to the column in the report's font (ColumnWidths), bound to the column's table when the
// band reads another; and, when the layout has a page header and the band is not it, the column's
// label in the page header above the field (on the line of the labels already there, else at the
// header's foot). One undoable change.
class ColumnPlacement {
public:
    // Returns the field, then the label when one was placed; nothing when `band` is no band.
    static std::vector<DesignItem> place(TemplateDocument& document, int band, int x, int y,
                                         const QString& table, const DataColumn& column);
    // The table `item` reads its fields from: a control's own data set, else its band's (a sub-detail
    // band's or a crosstab's own, else the report's master); empty when it reads none.
    static QString tableOf(const TemplateDocument& document, const DesignItem& item);
};

}  // namespace ostrivan::designer
