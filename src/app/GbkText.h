/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

namespace ostrivan {

// The host speaks GBK: arguments, INI files and the error text that goes back.
// Bytes that are not valid GBK become U+FFFD; nothing here throws.
QString fromGbk(std::string_view bytes);
// Characters GBK cannot hold become '?'.
QByteArray toGbk(const QString& text);
// True when every byte sequence is valid GBK as CP936 reads it (0x80 is the euro sign; a lone
// 0xFF or a cut lead byte is not valid).
bool isValidGbk(std::string_view bytes);

}  // namespace ostrivan
