/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace ostrivan::engine {

// The values of a report's parameters by name (a handful): a list, so that running out of memory
// while they are set is an exception the call reports, not the end of the process.
class ReportParameters {
public:
    // Sets `name` to `value`, replacing what it held.
    void insert(const QString& name, const QVariant& value);
    bool contains(const QString& name) const;
    // The value of `name`; an invalid QVariant when there is none.
    QVariant value(const QString& name) const;
    void clear() { values_.clear(); }
    bool isEmpty() const { return values_.empty(); }

private:
    std::vector<std::pair<QString, QVariant>> values_;
};

}  // namespace ostrivan::engine
