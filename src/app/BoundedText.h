/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

namespace ostrivan {

// How many characters of an outside value (an id, a file or queue name, an INI or data link value,
// a server's message) an error message quotes.
inline constexpr qsizetype kQuotedValueLength = 300;
// How many characters a title carries: a PDF's, a window's, a CUPS job's (IPP allows a job name
// 255 bytes; 80 characters of Chinese take 240).
inline constexpr qsizetype kTitleLength = 80;
// The most an error text handed to the host holds, whatever it quotes.
inline constexpr qsizetype kErrorTextLength = 4000;

// `text` as it is when it has at most `limit` characters; else its start, cut where a character
// ends, and "…(共 N 个字符)" marking the cut, all within `limit`. Cutting again changes nothing.
QString bounded(const QString& text, qsizetype limit = kQuotedValueLength);

}  // namespace ostrivan
