/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

namespace ostrivan::designer {

// What of a template's layout an edit or a selection names: the report (band -1), a band, or a
// control of a band, by position in the layout's lists.
struct DesignItem {
    int band = -1;
    int control = -1;

    bool isReport() const { return band < 0; }
    bool isBand() const { return band >= 0 && control < 0; }
    bool isControl() const { return band >= 0 && control >= 0; }
    bool operator==(const DesignItem&) const = default;
};

}  // namespace ostrivan::designer
