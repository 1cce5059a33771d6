// SPDX-License-Identifier: Apache-2.0
// Any bytes as a report layout: reading never crashes, and a refusal names the layout it read.
#include <cstdint>
#include <cstdlib>

#include "app/Error.h"
#include "engine/LayoutFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString source = QStringLiteral("fuzz.json");
    try {
        const auto report = ostrivan::engine::readLayout(bytes, source);
        if (!report) std::abort();
    } catch (const ostrivan::Error& e) {
        if (!e.message().contains(source)) std::abort();
    }
    return 0;
}
