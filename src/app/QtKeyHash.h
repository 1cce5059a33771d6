/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QHashFunctions>

#include <cstddef>

namespace ostrivan {

// Hashes a key as QHash does, for the standard unordered containers. The library keeps its maps
// of a print in those: a QHash insert that finds no memory ends the process (its insert is
// noexcept), where theirs throws std::bad_alloc, which the export reports.
struct QtKeyHash {
    template <typename Key>
    std::size_t operator()(const Key& key) const {
        return qHash(key, std::size_t(0));
    }
};

}  // namespace ostrivan
