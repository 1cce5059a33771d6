// SPDX-License-Identifier: Apache-2.0
#include "render/ObjectOffsets.h"

#include <limits>

namespace ostrivan::render {

// Appends and fills the offset entries, moving the whole table from four-byte to eight-byte
// entries the first time an offset exceeds 4294967295; it never narrows again.
int ObjectOffsets::add(int count) {
    const int first = size();
    if (wide_)
        wideOffsets_.resize(wideOffsets_.size() + size_t(count), 0);
    else
        offsets_.resize(offsets_.size() + size_t(count), 0);
    return first;
}

void ObjectOffsets::set(int object, qint64 offset) {
    if (!wide_ && offset > qint64(std::numeric_limits<quint32>::max())) {
        wideOffsets_.assign(offsets_.begin(), offsets_.end());
        // Once copied, the narrow table is dropped; wide_ sends later calls to the other deque.
        offsets_ = {};
        wide_ = true;
    }
    if (wide_)
        wideOffsets_[size_t(object)] = offset;
    else
        offsets_[size_t(object)] = quint32(offset);
}

}  // namespace ostrivan::render
