// SPDX-License-Identifier: Apache-2.0
// Any text as a report expression: parsing, checking and evaluating never crash, and a refusal
// names the character where the expression goes wrong.
#include <cstdint>
#include <cstdlib>

#include <QDateTime>

#include "app/Error.h"
#include "engine/expression/ExpressionChecker.h"
#include "engine/expression/ExpressionEvaluator.h"
#include "engine/expression/ExpressionParser.h"

namespace {

using namespace ostrivan::engine;

// Every name stands for a value of its own kind: fields by the first letter of their name.
struct Values : ExpressionContext {
    Value field(int) const override { return Value::ofNumber(1e308); }
    Value parameter(int) const override { return Value::ofText(QStringLiteral("2024-02-29")); }
    Value total(int) const override { return Value::ofDate(QDateTime(QDate(9999, 12, 31), QTime(23, 59))); }
    Value special(Special) const override { return Value::ofNumber(-2147483649.0); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    auto expression = parseExpression(text, &error);
    if (!expression) {
        if (!error.startsWith(QStringLiteral("第 "))) std::abort();
        return 0;
    }
    checkExpression(*expression, {}, &error);
    if (!error.isEmpty()) {
        if (!error.startsWith(QStringLiteral("第 "))) std::abort();
        return 0;
    }
    try {
        const Value v = evaluate(*expression, Values());
        (void)plainText(v);
    } catch (const ostrivan::Error& e) {
        if (!e.message().startsWith(QStringLiteral("第 "))) std::abort();
    }
    return 0;
}
