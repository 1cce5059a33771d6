/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

namespace ostrivan {

// Text to a 32-bit signed integer, by the host's rules for report kinds and work-order ids:
// leading spaces skipped; decimal with at most one '+' or '-'; hexadecimal after "$", "0x",
// "0X", "x" or "X", unsigned, up to 8 hex digits' worth (0xFFFFFFFF), read as the 32-bit
// pattern, so "$FFFFFFFF" is -1; nothing may follow the digits. Anything else, the empty text
// included, throws ostrivan::Error "'<text>' is not a valid integer value".
int strToInt(const QString& text);

}  // namespace ostrivan
