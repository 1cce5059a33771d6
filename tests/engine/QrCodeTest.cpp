// SPDX-License-Identifier: Apache-2.0
// Our QR code encoder against zint's (a well-kept one, the reference): the same modules for the
// same version, level and mask over every version and level; the same symbol where both choose
// (segments, level raised, mask by the penalty); and the penalty against a plain count of the
// standard's four rules.
#include <gtest/gtest.h>

#include <zint.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/QrCode.h"

using namespace ostrivan;
using engine::QrCode;
using engine::QrOptions;

namespace {

using Zint = std::unique_ptr<zint_symbol, void (*)(zint_symbol*)>;

// zint's symbol of `data` (UTF-8 marked with ECI 26 where `utf8`); level 1-4 or -1, version 0
// or 1-40, mask -1 or 0-7, as its options take them.
Zint zintCode(const std::string& data, bool utf8, int level, int version, int mask, int* rc) {
    Zint z(ZBarcode_Create(), ZBarcode_Delete);
    z->symbology = BARCODE_QRCODE;
    z->input_mode = utf8 ? UNICODE_MODE : DATA_MODE;
    z->eci = utf8 ? 26 : 0;
    z->option_1 = level;
    z->option_2 = version;
    z->option_3 = mask >= 0 ? (mask + 1) << 8 : 0;
    *rc = ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    return z;
}

// Modules that differ between ours and zint's.
int differences(const QrCode& ours, const zint_symbol& z) {
    if (z.rows != ours.size || z.width != ours.size) return ours.size * ours.size + 1;
    int wrong = 0;
    for (int y = 0; y < ours.size; ++y)
        for (int x = 0; x < ours.size; ++x)
            wrong += ((z.encoded_data[y][x >> 3] >> (x & 7)) & 1) != ours.dark(x, y);
    return wrong;
}

std::string digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char('0' + (i * 7 + 3) % 10);
    return s;
}

struct Value {
    const char* name;
    std::string data;
    bool utf8;
};

std::vector<Value> values() {
    std::string url = "https://plant.example/wo/202400017?site=";
    for (int i = 0; i < 120; ++i) url += char('a' + i % 26);
    std::string letters;
    for (int i = 0; i < 300; ++i) letters += "ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:"[i % 35];
    return {
        {"OrderId", "202400017", false},
        {"OneDigit", "7", false},
        {"Alphanumeric", "WO-202400017 SITE/2", false},
        {"MixedModes", "AB12345678901234CDEFabc12345678901234567", false},
        {"Url", url, false},
        {"Chinese", "派工单 202400017 二号厂房 CK6140 数控车床", true},
        {"LongNumeric", digits(2000), false},
        {"LongLetters", letters, false},
        {"Bytes", std::string(900, 'k') + std::string("\x01\x7f\xff\x80 ", 5), false},
    };
}

}  // namespace

// Every version and level, a mask each (all eight for some versions): where zint's symbol of
// that version holds the value, ours does and has the same modules; where it does not, ours
// refuses too. Format and version information, block interleaving, alignment patterns and the
// capacity of each version and level are all in it.
TEST(QrCode, SameModulesAsZintForEveryVersionLevelAndMask) {
    int compared = 0;
    const std::vector<Value> all = values();
    for (size_t v = 0; v < all.size(); ++v) {
        const Value& value = all[v];
        for (int version = 1; version <= 40; ++version)
            for (int level = 0; level < 4; ++level) {
                const bool everyMask = version == 1 || version == 7 || version == 40;
                for (int k = 0; k < (everyMask ? 8 : 1); ++k) {
                    const int mask = everyMask ? k : int((size_t(version) + size_t(level) + v) % 8);
                    SCOPED_TRACE(std::string(value.name) + " version " + std::to_string(version) + " level " +
                                 std::to_string(level) + " mask " + std::to_string(mask));
                    QrOptions options;
                    options.level = level;
                    options.version = version;
                    options.mask = mask;
                    QrCode ours;
                    const bool fits = engine::encodeQrCode(value.data, value.utf8, options, ours);
                    int rc = 0;
                    const Zint z = zintCode(value.data, value.utf8, level + 1, version, mask, &rc);
                    const bool zintFits = rc < ZINT_ERROR && z->width == 4 * version + 17;
                    ASSERT_EQ(fits, zintFits) << z->errtxt;
                    if (!fits) continue;
                    EXPECT_EQ(ours.version, version);
                    EXPECT_EQ(ours.level, level);
                    EXPECT_EQ(ours.mask, mask);
                    ASSERT_EQ(differences(ours, *z), 0);
                    ++compared;
                }
            }
    }
    EXPECT_GT(compared, 1500);  // most versions hold most values
}

// Left to choose, ours and zint's make the same symbol: the smallest version, L raised as far as
// that version holds, the same segments and the mask of lowest penalty; with a level asked, that
// level.
TEST(QrCode, ChoosesAsZintDoes) {
    std::vector<Value> all = values();
    for (int i = 0; i < 200; ++i) all.push_back({"Id", std::to_string(202400000 + i * 7919), false});
    for (int i = 0; i < 60; ++i)
        all.push_back(
            {"Order", "WO-" + std::to_string(202400000 + i * 13) + " " + std::string(size_t(i), 'x'), false});
    for (int i = 0; i < 40; ++i)
        all.push_back({"Chinese", "维修派工单 " + std::to_string(i) + " 二号厂房", true});
    for (const Value& value : all)
        for (const int level : {-1, 0, 1, 2, 3}) {
            SCOPED_TRACE(value.data.substr(0, 40) + " level " + std::to_string(level));
            QrOptions options;
            options.level = level;
            QrCode ours;
            ASSERT_TRUE(engine::encodeQrCode(value.data, value.utf8, options, ours));
            if (level >= 0) {
                EXPECT_EQ(ours.level, level);
            }
            int rc = 0;
            const Zint z = zintCode(value.data, value.utf8, level < 0 ? -1 : level + 1, 0, -1, &rc);
            ASSERT_LT(rc, ZINT_ERROR) << z->errtxt;
            EXPECT_EQ(differences(ours, *z), 0)
                << "ours: version " << ours.version << " level " << ours.level << " mask " << ours.mask;
        }
}

// What the largest version holds at each level (the standard's capacities), and no more.
TEST(QrCode, HoldsTheStandardsCapacities) {
    struct Case {
        int level;
        char fill;
        int most;  // characters version 40 holds
    };
    const Case cases[] = {{0, '1', 7089}, {3, '1', 3057}, {0, 'A', 4296},
                          {2, 'A', 2420}, {0, 'a', 2953}, {1, 'a', 2331}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.fill) + " level " + std::to_string(c.level));
        QrOptions options;
        options.level = c.level;
        QrCode code;
        ASSERT_TRUE(engine::encodeQrCode(std::string(size_t(c.most), c.fill), false, options, code));
        EXPECT_EQ(code.version, 40);
        EXPECT_FALSE(engine::encodeQrCode(std::string(size_t(c.most) + 1, c.fill), false, options, code));
    }
    // Version 1 at L: 41 digits, then version 2.
    QrOptions l;
    l.level = 0;
    QrCode code;
    ASSERT_TRUE(engine::encodeQrCode(digits(41), false, l, code));
    EXPECT_EQ(code.version, 1);
    ASSERT_TRUE(engine::encodeQrCode(digits(42), false, l, code));
    EXPECT_EQ(code.version, 2);
    ASSERT_TRUE(engine::encodeQrCode("", false, {}, code));  // nothing still makes a symbol
    EXPECT_EQ(code.version, 1);
}

namespace {

// The four rules counted module by module, the area round the symbol light.
int plainPenalty(const QrCode& code) {
    const int n = code.size;
    auto dark = [&](int x, int y) { return x >= 0 && y >= 0 && x < n && y < n && code.dark(x, y); };
    int score = 0;
    for (int pass = 0; pass < 2; ++pass) {
        auto at = [&](int line, int i) { return pass == 0 ? dark(i, line) : dark(line, i); };
        for (int line = 0; line < n; ++line) {
            // Rule 1: runs of five or more of one colour, 3 and 1 a module beyond five.
            for (int i = 0; i < n;) {
                int j = i;
                while (j < n && at(line, j) == at(line, i)) ++j;
                if (j - i >= 5) score += 3 + (j - i - 5);
                i = j;
            }
            // Rule 3: dark light dark dark dark light dark with four light before or after.
            static const int core[7] = {1, 0, 1, 1, 1, 0, 1};
            for (int i = 0; i + 7 <= n; ++i) {
                bool match = true;
                for (int k = 0; k < 7; ++k) match &= at(line, i + k) == (core[k] == 1);
                if (!match) continue;
                bool before = true, after = true;
                for (int k = 1; k <= 4; ++k) {
                    before &= !at(line, i - k);
                    after &= !at(line, i + 6 + k);
                }
                if (before || after) score += 40;
            }
        }
    }
    // Rule 2: 2 × 2 blocks of one colour; rule 4: the dark share away from half, 10 each 5 %.
    int darkModules = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            darkModules += dark(x, y);
            if (x + 1 < n && y + 1 < n && dark(x, y) == dark(x + 1, y) && dark(x, y) == dark(x, y + 1) &&
                dark(x, y) == dark(x + 1, y + 1))
                score += 3;
        }
    const int total = n * n;
    return score + 10 * (std::abs(100 * darkModules - 50 * total) / (5 * total));
}

}  // namespace

// The penalty found a word (or four lines) at a time is the plain count, small and large
// versions, every mask; the chosen mask is one of lowest penalty.
TEST(QrCode, PenaltyIsThePlainCountOfTheFourRules) {
    const std::vector<Value> all = values();
    for (const Value& value : all)
        for (const int version : {1, 2, 5, 9, 10, 14, 27, 40}) {
            int lowest = 1 << 30;
            for (int mask = 0; mask < 8; ++mask) {
                SCOPED_TRACE(std::string(value.name) + " version " + std::to_string(version) + " mask " +
                             std::to_string(mask));
                QrOptions options;
                options.level = 0;
                options.version = version;
                options.mask = mask;
                QrCode code;
                if (!engine::encodeQrCode(value.data, value.utf8, options, code)) break;
                const int plain = plainPenalty(code);
                EXPECT_EQ(engine::qrPenalty(code), plain);
                lowest = std::min(lowest, plain);
            }
            QrOptions chosen;
            chosen.level = 0;
            chosen.version = version;
            QrCode code;
            if (!engine::encodeQrCode(value.data, value.utf8, chosen, code)) continue;
            EXPECT_EQ(plainPenalty(code), lowest) << value.name << " version " << version;
        }
}
