// SPDX-License-Identifier: Apache-2.0
// Any bytes as an INI file: reading never crashes and keeps to the value limit.
#include <cstdint>
#include <cstdlib>

#include "app/GbkText.h"
#include "entry/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The first line names the section and key looked for, so the fuzzer can find them.
    const qsizetype nl = bytes.indexOf('\n');
    const QString wanted =
        ostrivan::fromGbk(std::string_view(bytes.constData(), static_cast<size_t>(nl < 0 ? 0 : nl)));
    const qsizetype eq = wanted.indexOf(u'=');
    const QString section = eq < 0 ? QStringLiteral("工程部") : wanted.left(eq);
    const QString key = eq < 0 ? QStringLiteral("维修派工单使用水晶报表") : wanted.mid(eq + 1);
    const QString value = ostrivan::IniFile::valueIn(bytes, section, key, QStringLiteral("<none>"));
    if (ostrivan::toGbk(value).size() > ostrivan::IniFile::MaxValueBytes) std::abort();
    return 0;
}
