// SPDX-License-Identifier: Apache-2.0
#include "engine/TextTemplate.h"

#include "engine/expression/ExpressionParser.h"

namespace ostrivan::engine {

namespace {

// Turns a control's text into parts in one left-to-right scan by parseTextTemplate. Ordinary
// characters and doubled braces gather in one literal, which is flushed just before each value
// part, so the parts keep the text's order. The body of a "{...}" goes to parsePlaceholder, which
// picks the kind by its first character, while the source after "{=" goes to parseExpression. The
// first fault ends the scan: `error` gets the message and the parts found so far are dropped, so
// `error` must not be null.
bool parsePlaceholder(const QString& body, TextPart& part, QString* error) {
    // Only the first colon splits, so "Rows.start:hh:mm" gives the name "Rows.start" and the
    // format "hh:mm".
    const qsizetype colon = body.indexOf(u':');
    const QString name = colon < 0 ? body : body.left(colon);
    const bool hasFormat = colon >= 0;
    part.format = hasFormat ? body.mid(colon + 1) : QString();
    if (hasFormat && part.format.isEmpty()) {
        *error = QStringLiteral("“{%1}”的冒号后缺少格式").arg(body);
        return false;
    }
    if (name.startsWith(u'@')) {
        const QString special = name.mid(1);
        if (special == u"PrintDate") {
            part.kind = TextPart::PrintDate;
            if (!hasFormat) part.format = QStringLiteral("yyyy-MM-dd");
        } else if (special == u"PrintTime") {
            part.kind = TextPart::PrintTime;
            if (!hasFormat) part.format = QStringLiteral("hh:mm");
        } else if (special == u"PageNumber" || special == u"PageCount") {
            part.kind = special == u"PageNumber" ? TextPart::PageNumber : TextPart::PageCount;
            if (hasFormat) {
                *error = QStringLiteral("“{%1}”不带格式").arg(body);
                return false;
            }
        } else {
            *error = QStringLiteral("“{%1}”未知:特殊字段为 @PrintDate、@PrintTime、@PageNumber、@PageCount").arg(body);
            return false;
        }
        return true;
    }
    if (name.startsWith(u'?')) {
        part.kind = TextPart::Parameter;
        part.text = name.mid(1).trimmed();
        if (part.text.isEmpty()) {
            *error = QStringLiteral("“{%1}”缺少参数名").arg(body);
            return false;
        }
        return true;
    }
    part.kind = TextPart::Field;
    // The first dot ends the data set: "a.b.c" reads the field "b.c" of "a". Without a dot dataSet
    // stays empty, whereas ".x" and "a." are errors.
    const qsizetype dot = name.indexOf(u'.');
    part.dataSet = dot < 0 ? QString() : name.left(dot).trimmed();
    part.text = (dot < 0 ? name : name.mid(dot + 1)).trimmed();
    if (part.text.isEmpty() || (dot >= 0 && part.dataSet.isEmpty())) {
        *error = QStringLiteral("“{%1}”应为 {数据集.字段}、{字段}、{?参数} 或 {@特殊字段}").arg(body);
        return false;
    }
    return true;
}

}  // namespace

std::vector<TextPart> parseTextTemplate(const QString& text, QString* error) {
    std::vector<TextPart> parts;
    QString literal;
    auto flush = [&] {
        if (literal.isEmpty()) return;
        parts.push_back({TextPart::Literal, literal, {}, {}, {}});
        literal.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Doubled braces are tested before single ones, so "{{{a}}}" becomes the literal "{", the
        // field a and the literal "}".
        if (c == u'{' && i + 1 < text.size() && text[i + 1] == u'{') {
            literal += u'{';
            ++i;
        } else if (c == u'}' && i + 1 < text.size() && text[i + 1] == u'}') {
            literal += u'}';
            ++i;
        } else if (c == u'}') {
            *error = QStringLiteral("第 %1 个字符的“}”没有配对的“{”(字面的括号写作“{{”“}}”)").arg(i + 1);
            return {};
        } else if (c == u'{' && i + 1 < text.size() && text[i + 1] == u'=') {
            // An expression runs to the first "}" outside its quoted texts.
            qsizetype end = i + 2;
            // A null quote means the scan is outside a quoted text. Inside one only the same quote
            // character ends it, so the "}" in {="a}b"} does not close the placeholder.
            QChar quote;
            for (; end < text.size(); ++end) {
                const QChar e = text[end];
                if (!quote.isNull()) {
                    if (e == quote) quote = QChar();
                } else if (e == u'\'' || e == u'"') {
                    quote = e;
                } else if (e == u'}') {
                    break;
                }
            }
            if (end >= text.size()) {
                *error = QStringLiteral("第 %1 个字符的“{=”没有配对的“}”").arg(i + 1);
                return {};
            }
            TextPart part;
            part.kind = TextPart::Computed;
            part.expression = parseExpression(text.mid(i + 2, end - i - 2), error, int(i + 2));
            if (!part.expression) return {};
            flush();
            parts.push_back(std::move(part));
            // Leaves i on the closing brace; the loop's ++i then steps past it.
            i = end;
        } else if (c == u'{') {
            const qsizetype end = text.indexOf(u'}', i + 1);
            const qsizetype nested = text.indexOf(u'{', i + 1);
            // Another "{" before the closing brace means this one was left open: in "{a {b}" the
            // first brace is reported, instead of "a {b" being taken as a name.
            if (end < 0 || (nested >= 0 && nested < end)) {
                *error = QStringLiteral("第 %1 个字符的“{”没有配对的“}”(字面的括号写作“{{”“}}”)").arg(i + 1);
                return {};
            }
            TextPart part;
            if (!parsePlaceholder(text.mid(i + 1, end - i - 1), part, error)) return {};
            flush();
            parts.push_back(std::move(part));
            i = end;
        } else {
            literal += c;
        }
    }
    // Adds the literal after the last placeholder. An empty text also gives no parts, so only
    // `error`, left untouched on success, tells it from a fault.
    flush();
    return parts;
}

}  // namespace ostrivan::engine
