// SPDX-License-Identifier: Apache-2.0
// Any text as an integer: plain decimal texts in range must read as another routine reads them;
// everything else either converts or raises our conversion error, quoting the text.
#include <QRegularExpression>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "app/BoundedText.h"
#include "app/Error.h"
#include "app/GbkText.h"
#include "app/IntegerText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QRegularExpression plainDecimal(QStringLiteral("\\A *[+-]?[0-9]+\\z"));
    const QString text = ostrivan::fromGbk(std::string_view(reinterpret_cast<const char*>(data), size));
    bool inRange = false;
    long long expected = 0;
    if (plainDecimal.match(text).hasMatch()) {
        bool ok = false;
        expected = text.trimmed().toLongLong(&ok, 10);
        inRange =
            ok && expected >= std::numeric_limits<int>::min() && expected <= std::numeric_limits<int>::max();
    }
    try {
        const int value = ostrivan::strToInt(text);
        if (inRange && value != expected) std::abort();
    } catch (const ostrivan::Error& e) {
        if (inRange) std::abort();
        // The message quotes the text, a long one cut (bounded), a zero character and all (the
        // export's C text ends there, what() too).
        const QString full = QStringLiteral("'%1' is not a valid integer value").arg(ostrivan::bounded(text));
        if (e.message() != full) std::abort();
    }
    return 0;
}
