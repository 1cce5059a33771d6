/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Control.h"
#include "engine/Crosstab.h"
#include "engine/Fonts.h"
#include "engine/PrintCondition.h"
#include "engine/expression/Expression.h"

namespace ostrivan::engine {

class Report;

enum class BandKind { PageHeader, Title, Detail, Child, GroupHeader, SubDetail, Summary, PageFooter, GroupFooter, Crosstab, SubReport };

// When a sub-detail runs: after every master row, or once after the last one.
enum class SubDetailRuns { EveryRow, AfterLastRow };

// A horizontal strip of the report, as wide as the printable area; height in tenths of a mm.
class Band {
public:
    Band(Report& report, QString name, BandKind kind);
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;

    const QString& name() const { return name_; }
    BandKind kind() const { return kind_; }
    Report& report() const { return *report_; }

    int height = 0;
    int frame = FrameNone;
    // Settable at any time; a change made in a handler holds for every later printing.
    bool enabled = true;
    std::function<void(Band&, bool& PrintBand)> beforePrint;
    std::function<void(Band&, bool BandPrinted)> afterPrint;

    std::optional<FontSpec> fontOverride;  // unset: the report's font
    FontSpec font() const;

    // A child band names its parent; a band's child is the child-kind band that names it.
    void setParentBand(Band* parent) { parent_ = parent; }
    Band* parentBand() const { return parent_; }
    Band* childBand() const;

    // A band that must fit on the page together with this one (room test).
    void setLinkBand(Band* band) { link_ = band; }
    Band* linkBand() const { return link_; }

    // Sub-detail: its rows come from the named data set, after every row of its master.
    QString dataSetName;
    QString masterName;
    bool printIfEmpty = false;
    SubDetailRuns runs = SubDetailRuns::EveryRow;
    // Sub-detail linked to its master: only its rows whose `linkField` equals the master row's
    // `masterField` print after that row.
    QString linkField, masterField;
    // Group header: prints before the first master row and whenever this field of the master
    // changes (or an outer group's does).
    QString groupBy;
    // The band is suppressed where any of these holds (as if its before-print handler cancelled it).
    std::vector<PrintCondition> suppressIf;
    // The band prints only where this holds (as if suppressed elsewhere); none: always.
    std::shared_ptr<Expression> printIf;
    // Its box filled in this colour under its controls (0: none), or in a style's where the
    // style's condition holds (zebra rows), later styles over earlier ones.
    QRgb background = 0;
    struct Shade {
        std::shared_ptr<Expression> condition;
        QRgb background = 0;
    };
    std::vector<Shade> styles;
    // Group header: printed again at the top of each page its group goes on to; and its group
    // (header, rows, footers) started on a new page when it would fit there but not here. Detail,
    // sub-detail and child bands: a grown band that does not fit on the rest of the page moves whole
    // to the next one instead of continuing there (one taller than a page still splits).
    bool repeatOnNewPage = false;
    bool keepTogether = false;
    // Crosstab: its rows, columns and figures (its data set is `dataSetName`, else the master's).
    std::shared_ptr<const CrosstabLayout> crosstab;
    // Subreport: the layout it prints after each master row, over the rows of its own master data
    // set whose fields (first) equal this report's master fields (second).
    std::shared_ptr<Report> subreport;
    std::vector<std::pair<QString, QString>> linkFields;
    // Group footer: the group header whose group it closes.
    void setGroupBand(Band* header) { group_ = header; }
    Band* groupBand() const { return group_; }
    // Makes `band` this sub-detail's header: it turns into a group-header band and no longer
    // prints as its former parent's child.
    void setHeaderBand(Band* band);
    Band* headerBand() const { return header_; }

    // Detail and sub-detail bands, and the child bands that follow them, print in the report's
    // columns; the others span the printable width.
    bool inColumns() const;

    Control& addControl(const QString& name, ControlKind kind);
    const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }
    // Controls in the order they paint (paint-order number, then layout order).
    std::vector<Control*> paintOrder() const;

private:
    Report* report_;
    QString name_;
    BandKind kind_;
    Band* parent_ = nullptr;
    Band* link_ = nullptr;
    Band* header_ = nullptr;
    Band* group_ = nullptr;
    std::vector<std::unique_ptr<Control>> controls_;
};

QString bandKindName(BandKind kind);

}  // namespace ostrivan::engine
