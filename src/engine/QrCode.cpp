// SPDX-License-Identifier: Apache-2.0
// QR Code model 2 as ISO/IEC 18004 describes it: segments in numeric, alphanumeric and byte mode,
// versions 1 to 40, levels L M Q H, Reed-Solomon blocks over GF(256), the function patterns,
// the data placed in two-module columns, format and version information, and the mask of
// lowest penalty. Modules are bit rows (and columns, for the penalty's column rules), so a
// small code costs a few thousand word operations, its eight masks weighed included.
#include "engine/QrCode.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <mutex>
#include <vector>

namespace ostrivan::engine {

namespace {

constexpr int kW = QrCode::kWords;
constexpr int kM = QrCode::kMargin;
using Rows = std::array<std::uint64_t, 177 * kW>;

// Error-correction codewords in each block, and blocks, by level (L M Q H) and version.
constexpr std::uint8_t kEcPerBlock[4][41] = {
    {0,  7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {0,  10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {0,  13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {0,  17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
};
constexpr std::uint8_t kBlocks[4][41] = {
    {0, 1, 1, 1,  1,  1,  2,  2,  2,  2,  4,  4,  4,  4,  4,  6,  6,  6,  6,  7, 8,
     8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {0,  1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {0,  1,  1,  2,  2,  4,  4,  6,  6,  8,  8,  8,  10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {0,  1,  1,  2,  4,  4,  4,  5,  6,  8,  8,  11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
};
// The format information's level bits: L 01, M 00, Q 11, H 10.
constexpr int kLevelBits[4] = {1, 0, 3, 2};

// GF(256) with the field's polynomial x^8 + x^4 + x^3 + x^2 + 1; exp doubled so that a sum of
// two logarithms needs no reduction.
struct Field {
    std::uint8_t exp[512]{};
    std::uint8_t log[256]{};
};
constexpr Field makeField() {
    Field f;
    int v = 1;
    for (int i = 0; i < 255; ++i) {
        f.exp[i] = std::uint8_t(v);
        f.exp[i + 255] = std::uint8_t(v);
        f.log[v] = std::uint8_t(i);
        v <<= 1;
        if (v & 0x100) v ^= 0x11d;
    }
    f.exp[510] = f.exp[0];
    f.exp[511] = f.exp[1];
    return f;
}
constexpr Field kField = makeField();

// The generator polynomials (x - α^0)...(x - α^(n-1)) for n up to 30, their coefficients below
// the leading one (highest first) as logarithms.
struct Generators {
    std::uint8_t logs[31][30]{};
    bool nonZero = true;
};
constexpr Generators makeGenerators() {
    Generators g;
    for (int n = 1; n <= 30; ++n) {
        std::uint8_t p[31]{};
        p[0] = 1;
        for (int i = 0; i < n; ++i) {
            const std::uint8_t a = kField.exp[i];
            for (int k = i + 1; k >= 1; --k) {
                const std::uint8_t prev = p[k - 1];
                const std::uint8_t product = prev ? kField.exp[kField.log[prev] + kField.log[a]] : 0;
                p[k] = std::uint8_t(p[k] ^ product);
            }
        }
        for (int j = 0; j < n; ++j) {
            if (!p[j + 1]) g.nonZero = false;
            g.logs[n][j] = kField.log[p[j + 1]];
        }
    }
    return g;
}
constexpr Generators kGenerators = makeGenerators();
static_assert(kGenerators.nonZero, "a generator coefficient of zero has no logarithm");

// The n error-correction codewords of `data`.
void reedSolomon(const std::uint8_t* data, int count, int n, std::uint8_t* ec) {
    std::uint8_t rem[30]{};
    const std::uint8_t* g = kGenerators.logs[n];
    for (int i = 0; i < count; ++i) {
        const std::uint8_t f = data[i] ^ rem[0];
        for (int j = 0; j + 1 < n; ++j) rem[j] = rem[j + 1];
        rem[n - 1] = 0;
        if (!f) continue;
        const int lf = kField.log[f];
        for (int j = 0; j < n; ++j) rem[j] = std::uint8_t(rem[j] ^ kField.exp[lf + g[j]]);
    }
    for (int j = 0; j < n; ++j) ec[j] = rem[j];
}

constexpr int sizeOf(int version) {
    return 4 * version + 17;
}

// The centres of the alignment patterns along one side: 6, the last at size - 7, and between
// them evenly spaced by an even step (26 for version 32, as its table gives).
int alignmentCentres(int version, int* out) {
    if (version < 2) return 0;
    const int count = version / 7 + 2, size = sizeOf(version);
    const int step = version == 32 ? 26 : (version * 4 + count * 2 + 1) / (count * 2 - 2) * 2;
    out[0] = 6;
    for (int i = count - 1, at = size - 7; i >= 1; --i, at -= step) out[i] = at;
    return count;
}

// Modules left for data (codewords and remainder bits) once the function patterns are placed.
int dataModules(int version) {
    int n = (16 * version + 128) * version + 64;
    if (version >= 2) {
        const int align = version / 7 + 2;
        n -= (25 * align - 10) * align - 55;
        if (version >= 7) n -= 36;
    }
    return n;
}

int dataCodewords(int version, int level) {
    return dataModules(version) / 8 - kBlocks[level][version] * kEcPerBlock[level][version];
}

void setBit(std::uint64_t* rows, int words, int line, int at) {
    const int bit = at + kM;
    rows[line * words + bit / 64] |= std::uint64_t(1) << (bit % 64);
}

// ---- Lines of N words (the symbol's bits from kM, light beyond) ----

template <int N>
struct Line {
    std::uint64_t w[size_t(N)];
};

template <int N>
[[gnu::always_inline]] inline Line<N> shr(const Line<N>& a, int k) {
    Line<N> r;
    for (int i = 0; i < N; ++i) r.w[i] = (a.w[i] >> k) | (i + 1 < N ? a.w[i + 1] << (64 - k) : 0);
    return r;
}
template <int N>
[[gnu::always_inline]] inline Line<N> shl(const Line<N>& a, int k) {
    Line<N> r;
    for (int i = 0; i < N; ++i) r.w[i] = (a.w[i] << k) | (i > 0 ? a.w[i - 1] >> (64 - k) : 0);
    return r;
}

struct Limits {
    Line<kW> symbol{}, five{}, two{};  // modules in the symbol; starts of five, and of two, in it
};

Limits limitsOf(int size) {
    Limits l;
    for (int x = 0; x < size; ++x) {
        const int bit = x + kM;
        const std::uint64_t b = std::uint64_t(1) << (bit % 64);
        l.symbol.w[bit / 64] |= b;
        if (x + 5 <= size) l.five.w[bit / 64] |= b;
        if (x + 2 <= size) l.two.w[bit / 64] |= b;
    }
    return l;
}

// Where format bit i goes, in both copies (x | y << 8).
void formatPlaces(int size, int i, std::uint16_t places[2]) {
    auto at = [](int x, int y) { return std::uint16_t(x | y << 8); };
    places[0] = i < 6 ? at(8, i) : i == 6 ? at(8, 7) : i == 7 ? at(8, 8) : i == 8 ? at(7, 8) : at(14 - i, 8);
    places[1] = i < 8 ? at(size - 1 - i, 8) : at(8, size - 15 + i);
}

// A module's bit in the rows and in the columns: (word << 6 | bit) in each half.
std::uint32_t placeOf(int words, int x, int y) {
    const int rowBit = x + kM, columnBit = y + kM;
    const int inRow = (y * words + rowBit / 64) << 6 | rowBit % 64;
    const int inColumn = (x * words + columnBit / 64) << 6 | columnBit % 64;
    return std::uint32_t(inRow) | std::uint32_t(inColumn) << 16;
}

inline void place(std::uint64_t* rows, std::uint64_t* columns, std::uint32_t at, std::uint64_t on) {
    rows[at >> 6 & 0x3ff] |= on << (at & 63);
    columns[at >> 22] |= on << (at >> 16 & 63);
}

// What every symbol of a version shares: the function patterns' dark modules (version
// information included), the data modules in placement order, and each mask pattern on them,
// as rows and as columns.
struct VersionPattern {
    int size = 0, words = 0;  // words a line
    // Where the format bits go (as order's entries), both copies of bit i at 2i and 2i + 1.
    std::uint32_t format[30]{};
    Rows dark{}, darkColumns{};
    Rows shared{};  // the function modules but the format information's
    Rows formatArea{};
    // The data modules in placement order: where each sets its bit in the rows and in the
    // columns (word << 6 | bit, a half each).
    std::vector<std::uint32_t> order;
    // One word a line: each column pair's rows in placement order, y | 0x100 where the right
    // module holds data | 0x200 where the left one does.
    std::vector<std::uint16_t> steps;
    struct Pair {
        int end, right;  // the end of its rows in `steps`, its right column
    };
    std::vector<Pair> pairs;
    std::array<Rows, 8> masks{}, maskColumns{};
    // Each level and mask's dark format modules as the words they set: rows, then columns
    // (index kColumns + word).
    static constexpr std::uint16_t kColumns = 1024;
    std::array<std::vector<std::pair<std::uint16_t, std::uint64_t>>, 32> formatWords;
    Limits limits;
};

bool masked(int mask, int y, int x) {
    switch (mask) {
        case 0:
            return (y + x) % 2 == 0;
        case 1:
            return y % 2 == 0;
        case 2:
            return x % 3 == 0;
        case 3:
            return (y + x) % 3 == 0;
        case 4:
            return (y / 2 + x / 3) % 2 == 0;
        case 5:
            return (y * x) % 2 + (y * x) % 3 == 0;
        case 6:
            return ((y * x) % 2 + (y * x) % 3) % 2 == 0;
        default:
            return ((y + x) % 2 + (y * x) % 3) % 2 == 0;
    }
}

std::unique_ptr<VersionPattern> makePattern(int version) {
    auto p = std::make_unique<VersionPattern>();
    const int size = sizeOf(version), words = QrCode::wordsFor(size);
    p->size = size;
    p->words = words;
    std::vector<char> function(size_t(size * size), 0), dark(size_t(size * size), 0);
    auto put = [&](int x, int y, bool on) {
        function[size_t(y * size + x)] = 1;
        dark[size_t(y * size + x)] = on;
    };
    // Finders and their separators.
    for (const auto& [cx, cy] : {std::pair{3, 3}, std::pair{size - 4, 3}, std::pair{3, size - 4}})
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const int x = cx + dx, y = cy + dy;
                if (x < 0 || y < 0 || x >= size || y >= size) continue;
                const int ring = std::max(std::abs(dx), std::abs(dy));
                put(x, y, ring != 2 && ring != 4);
            }
    // Timing patterns.
    for (int i = 8; i < size - 8; ++i) {
        put(i, 6, i % 2 == 0);
        put(6, i, i % 2 == 0);
    }
    // Alignment patterns, but where a finder is.
    int centres[7];
    const int n = alignmentCentres(version, centres);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if ((i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0)) continue;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    put(centres[i] + dx, centres[j] + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
        }
    // Format information (written per symbol) and the dark module.
    for (int i = 0; i <= 8; ++i) {
        if (i != 6) {
            put(8, i, false);
            put(i, 8, false);
        }
    }
    for (int i = 0; i < 8; ++i) put(size - 1 - i, 8, false);
    for (int i = 0; i < 7; ++i) put(8, size - 1 - i, false);
    put(8, size - 8, true);
    // Version information: 6 bits and their BCH (18, 6) remainder, each copy 3 × 6.
    if (version >= 7) {
        int rem = version;
        for (int i = 0; i < 12; ++i) rem = (rem << 1) ^ ((rem >> 11) * 0x1f25);
        const int bits = version << 12 | rem;
        for (int i = 0; i < 18; ++i) {
            const bool on = (bits >> i) & 1;
            const int a = size - 11 + i % 3, b = i / 3;
            put(a, b, on);
            put(b, a, on);
        }
    }
    // What every symbol of the version shares: the function modules but the format information's.
    std::vector<char> format(size_t(size * size), 0);
    for (int i = 0; i <= 8; ++i)
        if (i != 6) format[size_t(8 * size + i)] = format[size_t(i * size + 8)] = 1;
    for (int i = 0; i < 8; ++i) format[size_t(8 * size + size - 1 - i)] = 1;
    for (int i = 0; i < 7; ++i) format[size_t((size - 1 - i) * size + 8)] = 1;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            if (dark[size_t(y * size + x)]) {
                setBit(p->dark.data(), words, y, x);
                setBit(p->darkColumns.data(), words, x, y);
            }
            if (format[size_t(y * size + x)]) setBit(p->formatArea.data(), words, y, x);
            if (function[size_t(y * size + x)] && !format[size_t(y * size + x)])
                setBit(p->shared.data(), words, y, x);
        }
    // Data in two-module columns from the bottom right, up and down in turn, column 6 skipped.
    p->order.reserve(size_t(dataModules(version)));
    for (int right = size - 1; right >= 1; right -= 2) {
        if (right == 6) right = 5;
        const bool upward = ((right + 1) & 2) == 0;
        for (int step = 0; step < size; ++step) {
            const int y = upward ? size - 1 - step : step;
            int flags = 0;
            for (int j = 0; j < 2; ++j) {
                const int x = right - j;
                if (function[size_t(y * size + x)]) continue;
                p->order.push_back(placeOf(words, x, y));
                flags |= 0x100 << j;
            }
            if (flags) p->steps.push_back(std::uint16_t(y | flags));
        }
        p->pairs.push_back({int(p->steps.size()), right});
    }
    for (int m = 0; m < 8; ++m)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                if (function[size_t(y * size + x)] || !masked(m, y, x)) continue;
                setBit(p->masks[size_t(m)].data(), words, y, x);
                setBit(p->maskColumns[size_t(m)].data(), words, x, y);
            }
    for (int i = 0; i < 15; ++i) {
        std::uint16_t places[2];
        formatPlaces(size, i, places);
        for (int k = 0; k < 2; ++k) p->format[2 * i + k] = placeOf(words, places[k] & 0xff, places[k] >> 8);
    }
    p->limits = limitsOf(size);
    return p;
}

void makeFormatWords(VersionPattern& pattern);

const VersionPattern& patternOf(int version) {
    static std::once_flag made[41];
    static std::unique_ptr<VersionPattern> patterns[41];
    std::call_once(made[version], [version] {
        patterns[version] = makePattern(version);
        makeFormatWords(*patterns[version]);
    });
    return *patterns[version];
}

// The 15 format bits of a level and mask: 5 bits, their BCH (15, 5) remainder, the fixed mask.
constexpr int formatBits(int level, int mask) {
    const int data = kLevelBits[level] << 3 | mask;
    int rem = data;
    for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
    return (data << 10 | rem) ^ 0x5412;
}

// The 15 format bits of each level and mask.
constexpr std::array<std::uint16_t, 32> kFormats = [] {
    std::array<std::uint16_t, 32> f{};
    for (int level = 0; level < 4; ++level)
        for (int mask = 0; mask < 8; ++mask)
            f[size_t(level * 8 + mask)] = std::uint16_t(formatBits(level, mask));
    return f;
}();

void putFormat(std::uint64_t* rows, std::uint64_t* columns, const VersionPattern& pattern, int level, int mask) {
    for (const auto& [word, bits] : pattern.formatWords[size_t(level * 8 + mask)])
        (word >= VersionPattern::kColumns ? columns[word - VersionPattern::kColumns] : rows[word]) |= bits;
}

void makeFormatWords(VersionPattern& pattern) {
    const size_t used = size_t(pattern.size * pattern.words);
    for (size_t f = 0; f < 32; ++f) {
        Rows rows{}, columns{};
        for (int i = 0; i < 15; ++i) {
            const std::uint64_t on = (kFormats[f] >> i) & 1;
            place(rows.data(), columns.data(), pattern.format[2 * i], on);
            place(rows.data(), columns.data(), pattern.format[2 * i + 1], on);
        }
        for (size_t w = 0; w < used; ++w) {
            if (rows[w]) pattern.formatWords[f].emplace_back(std::uint16_t(w), rows[w]);
            if (columns[w]) pattern.formatWords[f].emplace_back(std::uint16_t(VersionPattern::kColumns + w), columns[w]);
        }
    }
}

// ---- The penalty ----

// Rules 1 and 3 along one line: points for runs of five or more (3, and 1 a module beyond
// five), 40 for each 1:1:3:1:1 pattern with four light modules before or after it.
template <int N>
[[gnu::always_inline]] inline int linePenalty(const std::uint64_t* words, const Limits& limits) {
    Line<N> l, five;
    for (int i = 0; i < N; ++i) {
        l.w[i] = words[i];
        five.w[i] = limits.five.w[i];
    }
    const Line<N> s1 = shr(l, 1), s2 = shr(l, 2), s3 = shr(l, 3), s4 = shr(l, 4), s5 = shr(l, 5),
                  s6 = shr(l, 6);
    Line<N> light4, dark5, light5, core;
    for (int i = 0; i < N; ++i) {
        light4.w[i] = ~(l.w[i] | s1.w[i] | s2.w[i] | s3.w[i]);
        const std::uint64_t mid = s2.w[i] & s3.w[i] & s4.w[i];
        dark5.w[i] = l.w[i] & s1.w[i] & mid;
        light5.w[i] = light4.w[i] & ~s4.w[i] & five.w[i];
        core.w[i] = l.w[i] & ~s1.w[i] & mid & ~s5.w[i] & s6.w[i];
    }
    const Line<N> d1 = shl(dark5, 1), l1 = shl(light5, 1), after = shr(light4, 7), before = shl(light4, 4);
    int windows = 0, runs = 0, finders = 0;
    for (int i = 0; i < N; ++i) {
        windows += std::popcount(dark5.w[i] | light5.w[i]);
        runs += std::popcount((dark5.w[i] & ~d1.w[i]) | (light5.w[i] & ~l1.w[i]));
        finders += std::popcount(core.w[i] & (after.w[i] | before.w[i]));
    }
    // A run of k ≥ 5 holds k - 4 windows of five and scores k - 2.
    return windows + 2 * runs + 40 * finders;
}

// Counting bits is most of the penalty: where the machine has an instruction for it, a copy
// that uses it (and, with AVX2, four lines in a register).
#if defined(__x86_64__) && defined(__GNUC__)
#define OSTRIVAN_BIT_COUNTING __attribute__((target_clones("arch=x86-64-v3", "popcnt", "default")))
#else
#define OSTRIVAN_BIT_COUNTING
#endif

// Lines of three words (versions 10 to 40).
OSTRIVAN_BIT_COUNTING
int largePenalty(const std::uint64_t* rows, const std::uint64_t* columns, int size, const Limits& limits) {
    constexpr int N = kW;
    int score = 0, darkModules = 0, blocks = 0;
    for (int y = 0; y < size; ++y) {
        const std::uint64_t* r = rows + y * kW;
        score += linePenalty<N>(r, limits) + linePenalty<N>(columns + y * kW, limits);
        for (int i = 0; i < N; ++i) darkModules += std::popcount(r[i]);
        if (y + 1 == size) continue;
        Line<N> a, b;
        for (int i = 0; i < N; ++i) {
            a.w[i] = r[i];
            b.w[i] = r[i + kW];
        }
        const Line<N> a1 = shr(a, 1), b1 = shr(b, 1);
        for (int i = 0; i < N; ++i) {
            const std::uint64_t same = ~(a.w[i] ^ b.w[i]) & ~(a1.w[i] ^ b1.w[i]) & ~(a.w[i] ^ a1.w[i]);
            blocks += std::popcount(same & limits.two.w[i]);
        }
    }
    // Rule 2: 3 for each 2 × 2 block of one colour; rule 4: 10 for each 5 % the dark share is
    // away from half.
    const int total = size * size;
    const int share = std::abs(20 * darkModules - 10 * total) / total;
    return score + 3 * blocks + 10 * share;
}

// Four lines at once (one word each: versions 1 to 9), in vector registers where the machine
// has them.
using Lanes = std::uint64_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline int bitsIn(const Lanes& v) {
    return std::popcount(v[0]) + std::popcount(v[1]) + std::popcount(v[2]) + std::popcount(v[3]);
}

// Rules 1 and 3 on four lines; `five` is zero in a lane past the last line.
[[gnu::always_inline]] inline int lanesPenalty(const Lanes& l, const Lanes& five) {
    const Lanes s1 = l >> 1, s2 = l >> 2, s3 = l >> 3, s4 = l >> 4, s5 = l >> 5, s6 = l >> 6;
    const Lanes light4 = ~(l | s1 | s2 | s3);
    const Lanes mid = s2 & s3 & s4;
    const Lanes dark5 = l & s1 & mid;
    const Lanes light5 = light4 & ~s4 & five;
    const Lanes core = l & ~s1 & mid & ~s5 & s6;
    const Lanes starts = (dark5 & ~(dark5 << 1)) | (light5 & ~(light5 << 1));
    // Finder-like patterns are rare away from the finders: most groups count none.
    const Lanes finders = core & ((light4 >> 7) | (light4 << 4));
    const int found = (finders[0] | finders[1] | finders[2] | finders[3]) ? 40 * bitsIn(finders) : 0;
    return bitsIn(dark5 | light5) + 2 * bitsIn(starts) + found;
}

OSTRIVAN_BIT_COUNTING
int smallPenalty(const std::uint64_t* rows, const std::uint64_t* columns, int size, const Limits& limits) {
    // The lines, and four more of nothing after them.
    std::uint64_t r[64], c[64];
    std::copy(rows, rows + size, r);
    std::copy(columns, columns + size, c);
    for (int y = size; y < size + 4; ++y) r[y] = c[y] = 0;
    const std::uint64_t f = limits.five.w[0], t = limits.two.w[0];
    int score = 0, darkModules = 0, blocks = 0;
    for (int y = 0; y < size; y += 4) {
        Lanes a, b, col, five, two;
        for (int i = 0; i < 4; ++i) {
            a[i] = r[y + i];
            b[i] = r[y + i + 1];
            col[i] = c[y + i];
            five[i] = y + i < size ? f : 0;
            two[i] = y + i + 1 < size ? t : 0;
        }
        score += lanesPenalty(a, five) + lanesPenalty(col, five);
        darkModules += bitsIn(a);
        const Lanes a1 = a >> 1, b1 = b >> 1;
        blocks += bitsIn(~(a ^ b) & ~(a1 ^ b1) & ~(a ^ a1) & two);
    }
    const int total = size * size;
    return score + 3 * blocks + 10 * (std::abs(20 * darkModules - 10 * total) / total);
}

int penalty(const std::uint64_t* rows, const std::uint64_t* columns, int size, const Limits& limits) {
    return size + 2 * kM <= 64 ? smallPenalty(rows, columns, size, limits)
                               : largePenalty(rows, columns, size, limits);
}

// ---- Segments ----

enum Mode : std::uint8_t { Numeric, Alphanumeric, Byte };

constexpr int kCountBits[3][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}};  // by mode, by version group

int alphanumericValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    switch (c) {
        case ' ':
            return 36;
        case '$':
            return 37;
        case '%':
            return 38;
        case '*':
            return 39;
        case '+':
            return 40;
        case '-':
            return 41;
        case '.':
            return 42;
        case '/':
            return 43;
        case ':':
            return 44;
        default:
            return -1;
    }
}

struct Segment {
    Mode mode;
    int start, length;
};

// The segments of fewest bits for a version group (1-9, 10-26, 27-40), and their bits: a
// character costs sixths of a bit (numeric 20, alphanumeric 33, byte 48), a segment its mode
// and count; each segment rounded up to whole bits where the next begins.
int segmentsOf(std::string_view data, int group, std::vector<Segment>& out) {
    const size_t n = data.size();
    out.clear();
    if (n == 0) return 0;
    static constexpr int kSixths[3] = {20, 33, 48};
    thread_local std::vector<std::uint8_t> from;  // per character and mode: the mode before it
    from.resize(n * 3);
    constexpr int kNone = 1 << 29;
    int cost[3] = {0, 0, 0};
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        const bool can[3] = {c >= '0' && c <= '9', alphanumericValue(c) >= 0, true};
        int next[3];
        for (int m = 0; m < 3; ++m) {
            next[m] = kNone;
            if (!can[m]) continue;
            for (int p = 0; p < 3; ++p) {
                int v;
                if (i == 0) {
                    if (p != m) continue;
                    v = (4 + kCountBits[m][group]) * 6;
                } else if (p == m) {
                    if (cost[p] >= kNone) continue;
                    v = cost[p];
                } else {
                    if (cost[p] >= kNone) continue;
                    v = (cost[p] + 5) / 6 * 6 + (4 + kCountBits[m][group]) * 6;
                }
                v += kSixths[m];
                if (v < next[m]) {
                    next[m] = v;
                    from[i * 3 + size_t(m)] = std::uint8_t(p);
                }
            }
        }
        for (int m = 0; m < 3; ++m) cost[m] = next[m];
    }
    int mode = 0;
    for (int m = 1; m < 3; ++m)
        if (cost[m] < cost[mode]) mode = m;
    // Back from the end: where the mode changes a segment begins.
    int end = int(n);
    for (int i = int(n) - 1; i >= 0; --i) {
        const int before = from[size_t(i) * 3 + size_t(mode)];
        if (i == 0 || before != mode) {
            out.push_back({Mode(mode), i, end - i});
            end = i;
            mode = before;
        }
    }
    std::reverse(out.begin(), out.end());
    int bits = 0;
    for (const Segment& s : out) {
        bits += 4 + kCountBits[s.mode][group];
        bits += s.mode == Numeric        ? s.length / 3 * 10 + (s.length % 3 == 1   ? 4
                                                                : s.length % 3 == 2 ? 7
                                                                                    : 0)
                : s.mode == Alphanumeric ? s.length / 2 * 11 + s.length % 2 * 6
                                         : s.length * 8;
    }
    return bits;
}

// Bits into bytes, most significant first, the bytes before it zero.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : out_(out) {}
    void put(std::uint32_t value, int bits) {
        while (bits > 0) {
            const int room = 8 - bits_ % 8, n = std::min(room, bits);
            const unsigned part = (value >> (bits - n)) & ((1u << n) - 1);
            out_[bits_ / 8] = std::uint8_t(out_[bits_ / 8] | part << (room - n));
            bits_ += n;
            bits -= n;
        }
    }
    int bits() const { return bits_; }

private:
    std::uint8_t* out_;
    int bits_ = 0;
};

int groupOf(int version) {
    return version <= 9 ? 0 : version <= 26 ? 1 : 2;
}

}  // namespace

QrSharedModules qrSharedModules(int version) {
    if (version < 1 || version > 40) return {};
    const VersionPattern& p = patternOf(version);
    return {p.size, p.words, p.shared.data(), p.dark.data(), p.formatArea.data()};
}

void qrFormatModules(int version, int level, int mask, std::uint64_t* rows) {
    if (version < 1 || version > 40 || level < 0 || level > 3 || mask < 0 || mask > 7) return;
    const VersionPattern& p = patternOf(version);
    Rows columns{};
    putFormat(rows, columns.data(), p, level, mask);
}

int qrPenalty(const QrCode& code) {
    Rows columns{};
    for (int y = 0; y < code.size; ++y)
        for (int x = 0; x < code.size; ++x)
            if (code.dark(x, y)) setBit(columns.data(), code.words, x, y);
    return penalty(code.rows.data(), columns.data(), code.size, limitsOf(code.size));
}

bool encodeQrCode(std::string_view data, bool utf8, const QrOptions& options, QrCode& out) {
    const int eciBits = utf8 ? 12 : 0;
    thread_local std::vector<Segment> segments;
    int version = 0, level = std::max(0, options.level), bits = 0, group = -1;
    const int firstVersion = options.version > 0 ? options.version : 1;
    const int lastVersion = options.version > 0 ? options.version : 40;
    if (firstVersion > 40 || level > 3) return false;
    for (int v = firstVersion; v <= lastVersion; ++v) {
        if (groupOf(v) != group) {
            group = groupOf(v);
            bits = segmentsOf(data, group, segments) + eciBits;
        }
        if (bits <= dataCodewords(v, level) * 8) {
            version = v;
            break;
        }
    }
    if (!version) return false;
    if (options.level < 0)
        while (level < 3 && bits <= dataCodewords(version, level + 1) * 8) ++level;

    // The data codewords: ECI, segments, terminator, padding.
    const int dataCount = dataCodewords(version, level);
    std::uint8_t codewords[3706];
    std::fill(codewords, codewords + dataCount, std::uint8_t(0));
    BitWriter w(codewords);
    if (utf8) {
        w.put(0x7, 4);
        w.put(26, 8);
    }
    for (const Segment& s : segments) {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + s.start;
        w.put(s.mode == Numeric ? 0x1 : s.mode == Alphanumeric ? 0x2 : 0x4, 4);
        w.put(std::uint32_t(s.length), kCountBits[s.mode][group]);
        int i = 0;
        switch (s.mode) {
            case Numeric:
                for (; i + 3 <= s.length; i += 3)
                    w.put(std::uint32_t((p[i] - '0') * 100 + (p[i + 1] - '0') * 10 + (p[i + 2] - '0')), 10);
                if (s.length - i == 2) w.put(std::uint32_t((p[i] - '0') * 10 + (p[i + 1] - '0')), 7);
                if (s.length - i == 1) w.put(std::uint32_t(p[i] - '0'), 4);
                break;
            case Alphanumeric:
                for (; i + 2 <= s.length; i += 2)
                    w.put(std::uint32_t(alphanumericValue(p[i]) * 45 + alphanumericValue(p[i + 1])), 11);
                if (i < s.length) w.put(std::uint32_t(alphanumericValue(p[i])), 6);
                break;
            case Byte:
                for (; i < s.length; ++i) w.put(p[i], 8);
                break;
        }
    }
    const int capacity = dataCount * 8;
    w.put(0, std::min(4, capacity - w.bits()));
    if (w.bits() % 8) w.put(0, 8 - w.bits() % 8);
    for (int pad = 0; w.bits() < capacity; pad ^= 1) w.put(pad ? 0x11 : 0xec, 8);

    // Blocks and their error correction, interleaved.
    const int blocks = kBlocks[level][version], ecLength = kEcPerBlock[level][version];
    const int total = dataModules(version) / 8;
    const int shortBlocks = blocks - total % blocks, shortLength = total / blocks - ecLength;
    std::uint8_t ec[81 * 30];
    std::uint8_t all[3706 + 8];
    int start[82];
    for (int b = 0, at = 0; b <= blocks; ++b) {
        start[b] = at;
        at += shortLength + (b >= shortBlocks ? 1 : 0);
    }
    for (int b = 0; b < blocks; ++b)
        reedSolomon(codewords + start[b], start[b + 1] - start[b], ecLength, ec + b * ecLength);
    int filled = 0;
    for (int i = 0; i <= shortLength; ++i)
        for (int b = 0; b < blocks; ++b)
            if (i < start[b + 1] - start[b]) all[filled++] = codewords[start[b] + i];
    for (int i = 0; i < ecLength; ++i)
        for (int b = 0; b < blocks; ++b) all[filled++] = ec[b * ecLength + i];

    // The function patterns, the data in placement order, then each mask weighed.
    const VersionPattern& pattern = patternOf(version);
    const int size = pattern.size;
    const size_t used = size_t(size * pattern.words);
    Rows base, baseColumns;
    std::copy(pattern.dark.begin(), pattern.dark.begin() + std::ptrdiff_t(used), base.begin());
    std::copy(pattern.darkColumns.begin(), pattern.darkColumns.begin() + std::ptrdiff_t(used),
              baseColumns.begin());
    const std::uint32_t* order = pattern.order.data();
    const int dataBits = total * 8;
    if (pattern.words == 1) {
        // A column pair at a time: each row takes its two modules in one go, each column's bits
        // are gathered in a register. The bits after the codewords (remainder bits) are light.
        std::fill(all + total, all + total + 8, std::uint8_t(0));
        std::uint64_t stream = 0;
        int left = 0, next = 0;
        auto take = [&]() -> std::uint64_t {
            if (left == 0) {
                stream = 0;
                for (int i = 0; i < 8; ++i) stream = stream << 8 | all[next + i];
                next += 8;
                left = 64;
            }
            const std::uint64_t on = stream >> 63;
            stream <<= 1;
            --left;
            return on;
        };
        size_t at = 0;
        for (const VersionPattern::Pair& pair : pattern.pairs) {
            const int xRight = pair.right + kM, xLeft = xRight - 1;
            std::uint64_t right = 0, leftColumn = 0;
            for (; at < size_t(pair.end); ++at) {
                const unsigned step = pattern.steps[at];
                const int y = int(step & 0xff);
                std::uint64_t row = 0;
                if (step & 0x100) {
                    const std::uint64_t on = take();
                    row |= on << xRight;
                    right |= on << (y + kM);
                }
                if (step & 0x200) {
                    const std::uint64_t on = take();
                    row |= on << xLeft;
                    leftColumn |= on << (y + kM);
                }
                base[size_t(y)] |= row;
            }
            baseColumns[size_t(pair.right)] |= right;
            baseColumns[size_t(pair.right - 1)] |= leftColumn;
        }
    } else {
        for (int k = 0; k < dataBits; ++k)
            place(base.data(), baseColumns.data(), order[k], (all[k >> 3] >> (7 - (k & 7))) & 1);
    }
    out.version = version;
    out.level = level;
    out.size = size;
    out.words = pattern.words;
    int best = -1, bestScore = 0;
    Rows rows, columns;
    const int firstMask = options.mask >= 0 ? options.mask : 0,
              lastMask = options.mask >= 0 ? options.mask : 7;
    for (int m = firstMask; m <= lastMask; ++m) {
        const Rows& mask = pattern.masks[size_t(m)];
        const Rows& maskColumns = pattern.maskColumns[size_t(m)];
        for (size_t i = 0; i < used; ++i) {
            rows[i] = base[i] ^ mask[i];
            columns[i] = baseColumns[i] ^ maskColumns[i];
        }
        putFormat(rows.data(), columns.data(), pattern, level, m);
        const int score =
            firstMask == lastMask ? 0 : penalty(rows.data(), columns.data(), size, pattern.limits);
        if (best < 0 || score < bestScore) {
            best = m;
            bestScore = score;
            std::copy(rows.begin(), rows.begin() + std::ptrdiff_t(used), out.rows.begin());
        }
    }
    out.mask = best;
    return true;
}

}  // namespace ostrivan::engine
