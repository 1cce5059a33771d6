/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QByteArray>
#include <QString>

namespace ostrivan {

// Text in the encoding of the process's locale (nl_langinfo(CODESET): GBK on a zh_CN.GBK
// terminal, UTF-8 on most), where Qt 6 assumes UTF-8 whatever the locale says. For what goes to
// the terminal (standard error) and what the C library says (strerror).
// A character the locale's encoding lacks is named (<U+00DF>), never turned into '?'.
QByteArray toLocaleText(const QString& text);
// Bytes in the locale's encoding; bytes that are not text of it are taken as UTF-8.
QString fromLocaleText(const char* bytes);

}  // namespace ostrivan
