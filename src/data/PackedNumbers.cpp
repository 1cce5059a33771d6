// SPDX-License-Identifier: Apache-2.0
#include "data/PackedNumbers.h"

namespace ostrivan::data {

namespace {

// Tries widths 0, 1, 2, 4 and so on: 5 ends at 4 bits. Each width from 1 up divides 64, so no
// number straddles two words, which put() and at() rely on.
unsigned bitsFor(quint32 number) {
    unsigned bits = 0;
    while (bits < 32 && (number >> bits) != 0) bits = bits ? bits * 2 : 1;
    return bits;
}

}  // namespace

void PackedNumbers::put(size_t row, quint32 number) {
    if (bits_ == 0) return;
    const size_t bit = row * bits_;
    quint64& word = words_[bit >> 6];
    word = (word & ~(mask() << (bit & 63))) | (quint64(number) << (bit & 63));
}

void PackedNumbers::widen(quint32 number) {
    const unsigned wider = bitsFor(number);
    if (wider <= bits_) return;
    PackedNumbers widened;
    widened.bits_ = wider;
    widened.size_ = size_;
    widened.words_.assign((size_ * wider + 63) / 64, 0);
    // The old width and words must stay in place until each row is copied, since at() reads by
    // them.
    for (size_t row = 0; row < size_; ++row) widened.put(row, at(row));
    *this = std::move(widened);
}

void PackedNumbers::append(quint32 number) {
    widen(number);
    ++size_;
    // At 4 bits the 17th row needs 68 bits, so a second word is added.
    if (bits_ && (size_ * bits_ + 63) / 64 > words_.size()) words_.push_back(0);
    put(size_ - 1, number);
}

void PackedNumbers::set(size_t row, quint32 number) {
    widen(number);
    put(row, number);
}

void PackedNumbers::clear() {
    *this = PackedNumbers();
}

}  // namespace ostrivan::data
