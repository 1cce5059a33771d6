/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ostrivan {

// The bytes of a plain file (a Qt resource counts as one). Anything else, a FIFO, a device or a
// folder, is refused without being opened: opening a FIFO waits for a writer and a device may
// never end, which would hang the host's call. On refusal `why` (when given) says what is wrong.
// With `maxBytes` (>= 0), a larger file is refused without reading more than that.
std::optional<QByteArray> readPlainFile(const QString& path, QString* why = nullptr, qint64 maxBytes = -1);

}  // namespace ostrivan
