// SPDX-License-Identifier: Apache-2.0
#include "engine/Band.h"

#include <algorithm>

#include "app/Error.h"
#include "engine/Report.h"

namespace ostrivan::engine {

// Resolves what a band leaves to its surroundings and owns the controls placed on it. Fonts fall
// back to the report, and a child is found by searching the report's bands for one that points
// back here, so relinking a parent or turning a child into a header shows at the next call.
// Controls are owned here but also indexed by name in the report.
Band::Band(Report& report, QString name, BandKind kind)
    : report_(&report), name_(std::move(name)), kind_(kind) {}

FontSpec Band::font() const {
    return fontOverride ? *fontOverride : report_->font;
}

// The first match in the report's band order wins; null when no child-kind band names this one.
Band* Band::childBand() const {
    for (const auto& band : report_->bands())
        if (band->kind_ == BandKind::Child && band->parent_ == this) return band.get();
    return nullptr;
}

void Band::setHeaderBand(Band* band) {
    if (band == this) throw Error(QStringLiteral("子明细带 %1 不能作为自己的表头带").arg(name_));
    header_ = band;
    // The changed kind alone hides it from childBand(), since its parent_ stays set. Passing null
    // clears the link but leaves a former header's kind as it was.
    if (band) band->kind_ = BandKind::GroupHeader;
}

bool Band::inColumns() const {
    const Band* band = this;
    // Climbs from child to parent up to the first band of another kind. The limit of 64 ends a
    // parent cycle, which then counts as outside the columns, as does a child without a parent.
    for (int depth = 0; band && band->kind_ == BandKind::Child && depth < 64; ++depth) band = band->parent_;
    return band && (band->kind_ == BandKind::Detail || band->kind_ == BandKind::SubDetail);
}

Control& Band::addControl(const QString& name, ControlKind kind) {
    // Names are unique across the whole report, not just this band.
    if (report_->control(name))
        throw Error(QStringLiteral("报表 %1 中已有名为 %2 的控件").arg(report_->name(), name));
    controls_.push_back(std::make_unique<Control>(*this, name, kind));
    // The pointer stays valid as controls_ grows, because the vector moves only the unique_ptrs.
    report_->controls_.insert_or_assign(name, controls_.back().get());
    return *controls_.back();
}

std::vector<Control*> Band::paintOrder() const {
    std::vector<Control*> order;
    order.reserve(controls_.size());
    for (const auto& c : controls_) order.push_back(c.get());
    // Stability keeps layout order among equals: A, B, C numbered 2, 1, 2 paint as B, A, C.
    std::stable_sort(order.begin(), order.end(),
                     [](const Control* a, const Control* b) { return a->paintOrder < b->paintOrder; });
    return order;
}

QString bandKindName(BandKind kind) {
    switch (kind) {
        case BandKind::PageHeader:
            return QStringLiteral("pageHeader");
        case BandKind::Title:
            return QStringLiteral("title");
        case BandKind::Detail:
            return QStringLiteral("detail");
        case BandKind::Child:
            return QStringLiteral("child");
        case BandKind::GroupHeader:
            return QStringLiteral("groupHeader");
        case BandKind::SubDetail:
            return QStringLiteral("subDetail");
        case BandKind::Crosstab:
            return QStringLiteral("crosstab");
        case BandKind::SubReport:
            return QStringLiteral("subReport");
        case BandKind::Summary:
            return QStringLiteral("summary");
        case BandKind::PageFooter:
            return QStringLiteral("pageFooter");
        case BandKind::GroupFooter:
            return QStringLiteral("groupFooter");
    }
    return {};
}

}  // namespace ostrivan::engine
