// SPDX-License-Identifier: Apache-2.0
#include "engine/ReportParameters.h"

namespace ostrivan::engine {

// Keeps parameters as name and value pairs, found by a linear scan with exact, case-sensitive
// names. Setting a known name overwrites its value in place, so a name stands once and the first
// match settles a lookup.
void ReportParameters::insert(const QString& name, const QVariant& value) {
    for (auto& [known, held] : values_)
        if (known == name) {
            held = value;
            return;
        }
    values_.emplace_back(name, value);
}

bool ReportParameters::contains(const QString& name) const {
    for (const auto& entry : values_)
        if (entry.first == name) return true;
    return false;
}

QVariant ReportParameters::value(const QString& name) const {
    for (const auto& [known, held] : values_)
        if (known == name) return held;
    return {};
}

}  // namespace ostrivan::engine
