/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>
#include <vector>

#include "engine/Document.h"

namespace ostrivan::designer {

// The bands of a template's layout as the engine lays them out, one Document each, for the
// designer's page: the band alone on a page as wide as the report's printable width and as tall as
// the band, its controls placed, sized and lettered as they print, a data field showing its name
// ("[field]") and a text with fields its template as written ("[?MaintainId]" for
// "{?MaintainId}"), since there are no rows to show.
class BandPictures {
public:
    // Lays out every band of `layout` (a template's layout object); pictures are read from
    // `folder`. Never throws: a band that cannot be laid out keeps the reason instead.
    void build(const QJsonObject& layout, const QString& folder);

    int count() const { return int(bands_.size()); }
    // The band's page (page 1 of the document); nullptr when it could not be laid out.
    const engine::Document* document(int band) const;
    QString failure(int band) const;

private:
    struct Band {
        std::unique_ptr<engine::Document> document;
        QString failure;
    };
    std::vector<Band> bands_;
};

}  // namespace ostrivan::designer
