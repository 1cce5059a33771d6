// SPDX-License-Identifier: Apache-2.0
#include "app/IntegerText.h"

#include <cstdint>
#include <limits>

#include "app/BoundedText.h"
#include "app/Error.h"

namespace ostrivan {

namespace {

[[noreturn]] void notAnInteger(const QString& text) {
    throw Error(QStringLiteral("'%1' is not a valid integer value").arg(bounded(text)));
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

int strToInt(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ') ++i;

    bool hex = false;
    bool negative = false;
    if (i < n) {
        const char16_t c = text[i].unicode();
        // A prefix and a sign exclude each other: "-$10" takes the minus, then fails because '$'
        // is no decimal digit.
        if (c == u'$' || c == u'x' || c == u'X') {
            hex = true;
            ++i;
        } else if (c == u'0' && i + 1 < n && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
            hex = true;
            i += 2;
        } else if (c == u'+' || c == u'-') {
            negative = c == u'-';
            ++i;
        }
    }
    // A sign or prefix alone has no digits.
    if (i >= n) notAnInteger(text);

    // 64 bits hold every 32-bit value plus one more digit, so overflow is seen before it wraps.
    std::uint64_t value = 0;
    if (hex) {
        for (; i < n; ++i) {
            const int d = hexDigit(text[i].unicode());
            if (d < 0) notAnInteger(text);
            value = value * 16 + static_cast<std::uint64_t>(d);
            // Tested after each digit, so the value stays far below 64 bits and leading zeros do
            // no harm.
            if (value > 0xFFFFFFFFu) notAnInteger(text);
        }
        // Keeps the bit pattern: "$80000000" gives -2147483648.
        return static_cast<int>(static_cast<std::uint32_t>(value));
    }
    // The negative range is one larger: "-2147483648" passes, "2147483648" is refused.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') notAnInteger(text);
        value = value * 10 + (c - u'0');
        if (value > limit) notAnInteger(text);
    }
    // Negated in 64 bits, because 2147483648 does not fit an int.
    return negative ? static_cast<int>(-static_cast<std::int64_t>(value)) : static_cast<int>(value);
}

}  // namespace ostrivan
