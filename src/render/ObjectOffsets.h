/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QtGlobal>

#include <deque>

namespace ostrivan::render {

// Where each numbered object of a PDF file starts, for its cross-reference table: four bytes an
// object while the file is under 4 GiB (a long report's pages are most of its objects), eight
// once an object starts beyond. Kept in blocks, so a long file's table never moves in memory.
class ObjectOffsets {
public:
    // Makes room for `count` more objects, their offsets 0; returns the number of the first.
    int add(int count);
    int size() const { return int(wide_ ? wideOffsets_.size() : offsets_.size()); }
    void set(int object, qint64 offset);
    qint64 at(int object) const {
        return wide_ ? wideOffsets_[size_t(object)] : qint64(offsets_[size_t(object)]);
    }
    // Whether an offset has needed more than four bytes.
    bool wide() const { return wide_; }

private:
    std::deque<quint32> offsets_{0};  // object 0 is the free list's head
    std::deque<qint64> wideOffsets_;
    bool wide_ = false;
};

}  // namespace ostrivan::render
