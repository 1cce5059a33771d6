// SPDX-License-Identifier: Apache-2.0
#include "app/BoundedText.h"

namespace ostrivan {

QString bounded(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    const QString mark = QStringLiteral("…(共 %1 个字符)").arg(text.size());
    // For 1000 characters and limit 300 the mark takes 13, so 287 are kept.
    qsizetype keep = qMax<qsizetype>(limit - mark.size(), 0);
    // Never half a surrogate pair.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate()) --keep;
    // No room for text beside the mark: a plain cut without it.
    if (keep == 0) return text.left(limit - (text.at(limit - 1).isHighSurrogate() ? 1 : 0));
    return text.left(keep) + mark;
}

}  // namespace ostrivan
