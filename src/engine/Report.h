/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/QtKeyHash.h"
#include "engine/Band.h"
#include "engine/Document.h"
#include "engine/Fonts.h"
#include "engine/ReportParameters.h"
#include "engine/ReportTotal.h"

namespace ostrivan::data {
class DataSet;
}

namespace ostrivan::engine {

// A banded report: page set-up, bands with their controls, and the data sets they read. It is
// the model only: engine::generate (Generation.h) lays it out into a Document.
class Report {
public:
    explicit Report(QString name = {});
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    const QString& name() const { return name_; }

    PageSetup page;
    // The layout format's version: from 2 on, text a box cannot show is left out of the page's text
    // as well as its picture, and a band taller than a page splits.
    int version = 1;
    // With several columns: rows flow across the columns, line by line (else down each column first).
    bool columnsAcross = false;
    QString masterDataSetName;  // one detail pass per row of this data set
    bool firstPageHeader = true;
    bool printIfEmpty = false;
    FontSpec font;
    QString title;
    // Printer and preview settings the layout records for the run that prints it.
    int copies = 1;
    bool duplex = false;
    int firstPage = 0, lastPage = 0;  // 0, 0: all pages
    int zoom = 100;
    bool previewMaximized = false;
    // Runs at the start of every generation, before anything is laid out.
    std::function<void()> beforePrint;
    // Values by parameter name, shown by text controls ({?Name}) and tested by print conditions.
    ReportParameters parameters;
    // Totals of the master rows, in the order they are worked out (one may read those before it).
    std::vector<ReportTotal> totals;
    const ReportTotal* total(const QString& name) const;
    // Every expression the layout holds, in layout order, with its JSON path.
    std::vector<ExpressionUse> expressions;

    Band& addBand(const QString& name, BandKind kind);
    Band* band(const QString& name) const;
    Control* control(const QString& name) const;
    const std::vector<std::unique_ptr<Band>>& bands() const { return bands_; }

    // Binds a data-set name the layout uses ("ADOQuery3") to real rows; nullptr unbinds.
    void setDataSet(const QString& name, data::DataSet* dataSet);
    data::DataSet* dataSet(const QString& name) const;
    const std::unordered_map<QString, data::DataSet*, QtKeyHash>& dataSets() const { return dataSets_; }

private:
    QString name_;
    std::vector<std::unique_ptr<Band>> bands_;
    // Standard maps, as every map a print fills (app/QtKeyHash.h says why).
    std::unordered_map<QString, data::DataSet*, QtKeyHash> dataSets_;
    std::unordered_map<QString, Control*, QtKeyHash> controls_;  // handlers look controls up on every page
    friend class Band;
};

}  // namespace ostrivan::engine
