/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ostrivan::engine {

// A QR Code (model 2) symbol: its modules as bit rows, row y's module x at bit x + kMargin of
// the row's `words` (dark 1), the bits round it light, so the symbol's runs and patterns are
// found a word at a time with its quiet zone counted light.
struct QrCode {
    static constexpr int kWords = 3;   // 177 modules and the margins each side
    static constexpr int kMargin = 4;  // light bits before a row's first module
    // Words a row takes: one up to version 9, else three.
    static constexpr int wordsFor(int size) { return size + 2 * kMargin <= 64 ? 1 : kWords; }
    int version = 0;  // 1 to 40
    int level = 0;    // error correction: 0 L, 1 M, 2 Q, 3 H
    int mask = 0;     // the mask pattern, 0 to 7
    int size = 0;     // modules a side: 4 × version + 17
    int words = 1;
    std::array<std::uint64_t, 177 * kWords> rows{};  // size × words of them used

    bool dark(int x, int y) const {
        const int bit = x + kMargin;
        return (rows[size_t(y * words + bit / 64)] >> (bit % 64)) & 1;
    }
    const std::uint64_t* row(int y) const { return rows.data() + y * words; }
};

// What encodes a QR code: the level as asked (-1: L, raised to the highest level the same
// version holds), the version (0: the smallest that holds the data) and the mask (-1: the
// pattern of the lowest penalty by the standard's four rules, each of the eight weighed).
struct QrOptions {
    int level = -1;
    int version = 0;
    int mask = -1;
};

// `data` as a QR code, in the fewest bits numeric, alphanumeric and byte segments give; `utf8`
// marks byte data as UTF-8 (ECI 26) first. False when no version holds it (at `options`' level
// and version).
bool encodeQrCode(std::string_view data, bool utf8, const QrOptions& options, QrCode& out);

// The modules every symbol of `version` (1 to 40) has alike, as QrCode's rows: the finder,
// timing and alignment patterns, the dark module and the version information. `shared` marks
// them, `dark` the dark ones; `format` marks the format information's modules, alike in every
// symbol of the version with the same level and mask.
struct QrSharedModules {
    int size = 0, words = 1;
    const std::uint64_t* shared = nullptr;
    const std::uint64_t* dark = nullptr;
    const std::uint64_t* format = nullptr;
};
QrSharedModules qrSharedModules(int version);
// The dark format information modules of a level and mask, set in `rows` (QrCode's rows of
// `version`, size × words of them).
void qrFormatModules(int version, int level, int mask, std::uint64_t* rows);

// The penalty of `code` as it stands by the standard's four rules (runs of five or more,
// 2 × 2 blocks, finder-like patterns with four light modules to a side, the dark share), the
// area round the symbol light: what the mask is chosen by.
int qrPenalty(const QrCode& code);

}  // namespace ostrivan::engine
