/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QtGlobal>

#include <vector>

namespace ostrivan::data {

// Numbers row after row, each in as few bits as the largest so far needs (0, 1, 2, 4, 8, 16 or
// 32): a column of one value takes nothing a row, of three values a quarter of a byte. A larger
// number widens them all, once per width.
class PackedNumbers {
public:
    void append(quint32 number);
    quint32 at(size_t row) const {
        if (bits_ == 0) return 0;
        const size_t bit = row * bits_;
        return quint32((words_[bit >> 6] >> (bit & 63)) & mask());
    }
    void set(size_t row, quint32 number);
    size_t size() const { return size_; }
    void clear();

private:
    quint64 mask() const { return (quint64(1) << bits_) - 1; }
    void widen(quint32 number);
    void put(size_t row, quint32 number);

    std::vector<quint64> words_;
    size_t size_ = 0;
    unsigned bits_ = 0;
};

}  // namespace ostrivan::data
