// SPDX-License-Identifier: Apache-2.0
#include "entry/HostString.h"

#include <atomic>
#include <cstdint>

#include "app/Error.h"
#include "app/GbkText.h"

namespace ostrivan {

namespace {

std::int32_t* countOf(const char* text) {
    return const_cast<std::int32_t*>(reinterpret_cast<const std::int32_t*>(text) - 2);
}

}  // namespace

HostString::HostString(const char* text) noexcept : text_(text), counted_(false) {
    if (!text_) return;
    std::atomic_ref<std::int32_t> count(*countOf(text_));
    // A constant lives in read-only memory: look, never write.
    if (count.load() < 0) return;
    count.fetch_add(1);
    counted_ = true;
}

HostString::~HostString() {
    // The caller still holds its own reference, so this never reaches 0 and frees nothing.
    if (counted_) std::atomic_ref<std::int32_t>(*countOf(text_)).fetch_sub(1);
}

std::string_view HostString::bytes(const char* argument) const {
    if (!text_) return {};
    const std::int32_t length = *(reinterpret_cast<const std::int32_t*>(text_) - 1);
    if (length < 0)
        throw Error(QStringLiteral("参数 %1 不是有效的字符串:长度字段为负数(%2)")
                        .arg(QString::fromLatin1(argument))
                        .arg(length));
    return {text_, static_cast<size_t>(length)};
}

QString HostString::text(const char* argument) const {
    return fromGbk(bytes(argument));
}

}  // namespace ostrivan
