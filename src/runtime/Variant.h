/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

#include "app/BoundedText.h"

#include <cstdint>

namespace ostrivan::runtime {

// An argument of the runtime's operations: a Boolean, a 32-bit signed integer or UTF-16 text.
class Variant {
public:
    enum class Type { Empty, Boolean, Int32, Text };

    Variant() = default;
    Variant(bool value) : type_(Type::Boolean), int_(value ? 1 : 0) {}
    Variant(std::int32_t value) : type_(Type::Int32), int_(value) {}
    Variant(const QString& text) : type_(Type::Text), text_(text) {}
    Variant(const char16_t* text) : type_(Type::Text), text_(QString::fromUtf16(text)) {}
    // A narrow literal would turn into a Boolean; text comes as QString or u"...".
    Variant(const char*) = delete;

    Type type() const { return type_; }
    bool toBool() const { return int_ != 0; }
    std::int32_t toInt() const { return int_; }
    const QString& toText() const { return text_; }
    // For messages: 12, true, “abc”.
    QString shown() const;

private:
    Type type_ = Type::Empty;
    std::int32_t int_ = 0;
    QString text_;
};

inline QString Variant::shown() const {
    switch (type_) {
        case Type::Boolean:
            return int_ ? QStringLiteral("true") : QStringLiteral("false");
        case Type::Int32:
            return QString::number(int_);
        case Type::Text:
            return QStringLiteral("“%1”").arg(bounded(text_));
        case Type::Empty:
            break;
    }
    return QStringLiteral("(空)");
}

}  // namespace ostrivan::runtime
