// SPDX-License-Identifier: Apache-2.0
#include "engine/Report.h"

#include "app/Error.h"

namespace ostrivan::engine {

// Looks up a report's bands, controls, data sets and totals by name, and adds new bands, which the
// report owns. Band, control and total names must match exactly, while data set names are
// lowercased both when stored and when read. An unknown name gives nullptr, so callers test the
// result.
Report::Report(QString name) : name_(std::move(name)) {}
Report::~Report() = default;

Band& Report::addBand(const QString& name, BandKind kind) {
    if (band(name)) throw Error(QStringLiteral("报表 %1 中已有名为 %2 的带").arg(name_, name));
    // Held by unique_ptr, so the reference returned stays good when the vector grows.
    bands_.push_back(std::make_unique<Band>(*this, name, kind));
    return *bands_.back();
}

Band* Report::band(const QString& name) const {
    for (const auto& b : bands_)
        if (b->name() == name) return b.get();
    return nullptr;
}

Control* Report::control(const QString& name) const {
    const auto found = controls_.find(name);
    return found == controls_.end() ? nullptr : found->second;
}

void Report::setDataSet(const QString& name, data::DataSet* dataSet) {
    if (dataSet)
        dataSets_.insert_or_assign(name.toLower(), dataSet);
    else
        dataSets_.erase(name.toLower());
}

data::DataSet* Report::dataSet(const QString& name) const {
    const auto found = dataSets_.find(name.toLower());
    return found == dataSets_.end() ? nullptr : found->second;
}

const ReportTotal* Report::total(const QString& name) const {
    for (const ReportTotal& t : totals)
        if (t.name == name) return &t;
    return nullptr;
}

}  // namespace ostrivan::engine
