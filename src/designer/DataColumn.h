/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

#include "data/DataSet.h"

namespace ostrivan::designer {

// A column a table of the database gives, as the designer offers it: its name, its kind as the
// data layer reads it, and the widest value it read (as printed), which a field is sized to.
struct DataColumn {
    QString name;
    data::FieldKind kind = data::FieldKind::Text;
    QString widest;
    // Why it cannot be a field (its name is no plain name: "COUNT(*)"); empty when it can.
    QString unusable;
    // A column SQLite computes has no declared kind: without a row read, what it holds is unknown
    // (not binary data).
    bool kindKnown = true;

    bool numeric() const {
        return kind == data::FieldKind::Integer || kind == data::FieldKind::Decimal ||
               kind == data::FieldKind::Floating;
    }
    // Its kind in words: 文本, 整数, 小数, 浮点数, 日期时间, 二进制数据, 未知(没有读到行).
    QString kindName() const {
        if (!kindKnown) return QStringLiteral("未知(没有读到行)");
        switch (kind) {
            case data::FieldKind::Text:
                return QStringLiteral("文本");
            case data::FieldKind::Integer:
                return QStringLiteral("整数");
            case data::FieldKind::Decimal:
                return QStringLiteral("小数");
            case data::FieldKind::Floating:
                return QStringLiteral("浮点数");
            case data::FieldKind::DateTime:
                return QStringLiteral("日期时间");
            case data::FieldKind::Other:
                break;
        }
        return QStringLiteral("二进制数据");
    }
};

}  // namespace ostrivan::designer
