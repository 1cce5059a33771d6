// SPDX-License-Identifier: Apache-2.0
#include "engine/JsonReader.h"

#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <unordered_set>

#include "app/BoundedText.h"
#include "app/Error.h"

namespace ostrivan::engine {

namespace {

// Where the scan of a document stands in one object or array.
struct Level {
    bool object = false;
    qsizetype index = 0;  // array: the element the scan is in
    // Overwritten by each new key of the object and left in place while a nested value is scanned,
    // so an outer level still tells which key leads to the inner one.
    QString key;          // object: the key the scan is under
    // Keys met so far in this object, as UTF-8 with escapes resolved. Each level has its own set,
    // so the same key in two different objects is no repeat.
    std::unordered_set<QByteArray> keys;  // (not QSet: app/QtKeyHash.h)
};

// The path of the first key that an object of `json` (already parsed, so valid JSON) holds twice,
// and that key; empty when every key is once in its object. Qt's reader keeps the last silently.
std::pair<QString, QString> repeatedKey(const QByteArray& json) {
    std::vector<Level> stack;
    // Leaves out the innermost level: the result is the path of the object that holds the repeated
    // key, and the caller adds the key itself. For {"bands":[{},{"x":1,"x":2}]} the levels give
    // .bands, then [1], so the result is $.bands[1].
    auto pathOf = [&stack] {
        QString path = QStringLiteral("$");
        for (size_t i = 0; i + 1 < stack.size(); ++i)
            path = stack[i].object ? JsonReader::at(path, stack[i].key) : JsonReader::at(path, stack[i].index);
        return path;
    };
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            // A string is consumed whole here, so braces, brackets and commas inside it never
            // reach the branches below. `i` ends on the closing quote and the outer loop steps
            // past it.
            const qsizetype start = ++i;
            bool escaped = false;
            for (; i < json.size() && json[i] != '"'; ++i)
                if (json[i] == '\\') {
                    escaped = true;
                    ++i;
                }
            QByteArray raw = json.mid(start, i - start);
            qsizetype next = i + 1;
            while (next < json.size() && (json[next] == ' ' || json[next] == '\t' || json[next] == '\n' || json[next] == '\r'))
                ++next;
            // Only a string in an object that is followed by a colon is a key; string values and
            // array elements are passed over.
            if (stack.empty() || !stack.back().object || next >= json.size() || json[next] != ':') continue;
            // "\u0061" and "a" are one key: escaped keys are compared as Qt reads them.
            if (escaped) raw = QJsonDocument::fromJson("[\"" + raw + "\"]").array().at(0).toString().toUtf8();
            Level& level = stack.back();
            level.key = QString::fromUtf8(raw);
            if (!level.keys.insert(raw).second) return {pathOf(), level.key};
        } else if (c == '{' || c == '[') {
            // The parent keeps its key or index while the nested level is open, and goes on from
            // there once it is popped.
            stack.push_back({c == '{', 0, {}, {}});
        } else if (c == '}' || c == ']') {
            if (!stack.empty()) stack.pop_back();
        } else if (c == ',' && !stack.empty() && !stack.back().object) {
            // Only array commas count: after [10,20, the index is 2, the element about to be
            // scanned. In an object the next key replaces the old one instead.
            ++stack.back().index;
        }
    }
    return {};
}

}  // namespace

// Has to throw every time: the getters convert the value right after their check, with no other
// exit for a bad one.
void JsonReader::fail(const QString& path, const QString& what) const {
    // `what` is the reader's own sentence around a value or two it quotes (a picture's path, say):
    // bounded as a whole, but not so short that its end, which says what is wrong, is cut.
    throw Error(bounded(what, 3 * kQuotedValueLength)).at(path).inDocument(kind_, source_, true);
}

QJsonObject JsonReader::parse(const QByteArray& json) const {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw Error(QStringLiteral("%1 %2 不是有效的 JSON(第 %3 字节:%4)")
                        .arg(kind_, bounded(source_))
                        .arg(error.offset)
                        .arg(error.errorString()));
    if (!doc.isObject()) fail(QStringLiteral("$"), QStringLiteral("应为对象"));
    // Must come after the parse, since the scan takes the JSON to be valid. It needs the raw bytes
    // because `doc` has already dropped the repeats.
    const auto [path, key] = repeatedKey(json);
    // A null key means nothing was repeated. isEmpty() would not do, because "" is a legal JSON
    // key.
    if (!key.isNull()) fail(at(path, key), QStringLiteral("在同一对象中出现了两次"));
    return doc.object();
}

void JsonReader::allowOnly(const QJsonObject& o, const QString& path, const QStringList& keys) const {
    // Checks the keys of `o` itself only; nested objects need a call of their own.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!keys.contains(it.key())) fail(at(path, it.key()), QStringLiteral("是未知的项"));
}

QJsonObject JsonReader::object(const QJsonValue& v, const QString& path) const {
    // A key that is absent reads as undefined and is reported as missing, while an explicit null
    // is present and is reported as the wrong type.
    if (!v.isObject()) fail(path, v.isUndefined() ? QStringLiteral("缺少") : QStringLiteral("应为对象"));
    return v.toObject();
}

QJsonArray JsonReader::array(const QJsonValue& v, const QString& path) const {
    if (!v.isArray()) fail(path, v.isUndefined() ? QStringLiteral("缺少") : QStringLiteral("应为数组"));
    return v.toArray();
}

QString JsonReader::string(const QJsonObject& o, const QString& key, const QString& path, bool required,
                           const QString& fallback) const {
    const QJsonValue v = o.value(key);
    // Only an absent key takes the fallback. An explicit null goes on to the type check and fails,
    // even where the key is optional.
    if (v.isUndefined()) {
        if (required) fail(at(path, key), QStringLiteral("缺少"));
        return fallback;
    }
    if (!v.isString()) fail(at(path, key), QStringLiteral("应为文本"));
    return v.toString();
}

QString JsonReader::name(const QJsonObject& o, const QString& key, const QString& path) const {
    const QString text = string(o, key, path, true);
    // Refuses only the empty text; one made of blanks passes.
    if (text.isEmpty()) fail(at(path, key), QStringLiteral("不能为空"));
    return text;
}

int JsonReader::integer(const QJsonObject& o, const QString& key, const QString& path, bool required,
                        int fallback, int min, int max) const {
    const QJsonValue v = o.value(key);
    if (v.isUndefined()) {
        if (required) fail(at(path, key), QStringLiteral("缺少"));
        // The fallback is returned as given, without the range check, so a caller may pass a value
        // outside min..max to recognise a missing key.
        return fallback;
    }
    const double d = v.toDouble(std::nan(""));
    // JSON has a single number type, so wholeness is tested by value: 2.0 gives 2, while 2.5
    // differs from its floor of 2 and fails. The range test comes before the cast, as converting a
    // double that does not fit an int is undefined.
    if (!v.isDouble() || d != std::floor(d) || d < min || d > max)
        fail(at(path, key), QStringLiteral("应为 %1 到 %2 之间的整数").arg(min).arg(max));
    return int(d);
}

double JsonReader::number(const QJsonObject& o, const QString& key, const QString& path, bool required,
                          double fallback, double min, double max, const QString& unit) const {
    const QJsonValue v = o.value(key);
    if (v.isUndefined()) {
        if (required) fail(at(path, key), QStringLiteral("缺少"));
        return fallback;
    }
    const double d = v.toDouble(std::nan(""));
    // Both bounds are inclusive. Written as a negated "in range", the test would also refuse a
    // NaN, which compares false with everything.
    if (!v.isDouble() || !(d >= min && d <= max))
        fail(at(path, key), QStringLiteral("应为 %1 到 %2 之间的%3").arg(min).arg(max).arg(
                                unit.isEmpty() ? QStringLiteral("数") : unit));
    return d;
}

bool JsonReader::boolean(const QJsonObject& o, const QString& key, const QString& path, bool fallback) const {
    const QJsonValue v = o.value(key);
    if (v.isUndefined()) return fallback;
    if (!v.isBool()) fail(at(path, key), QStringLiteral("应为 true 或 false"));
    return v.toBool();
}

int JsonReader::choice(const QJsonObject& o, const QString& key, const QString& path, const QStringList& choices,
                       int fallback) const {
    // With absence settled here, string() below either returns the text present or fails on its
    // type.
    if (!o.contains(key)) return fallback;
    const QString text = string(o, key, path);
    // Matching is exact, case included. The position is the result, so the order of `choices` has
    // to agree with what the caller makes of the index.
    const qsizetype i = choices.indexOf(text);
    if (i < 0) fail(at(path, key), QStringLiteral("的值“%1”应为 %2 之一").arg(bounded(text), choices.join(u'、')));
    return int(i);
}

QStringList JsonReader::strings(const QJsonObject& o, const QString& key, const QString& path) const {
    QStringList out;
    // A missing key and an empty array both give an empty list.
    if (!o.contains(key)) return out;
    const QString p = at(path, key);
    const QJsonArray items = array(o.value(key), p);
    for (qsizetype i = 0; i < items.size(); ++i) {
        // One element of another type fails the whole list, named by its index, such as $.keys[2]
        // for the third.
        if (!items[i].isString()) fail(at(p, i), QStringLiteral("应为文本"));
        out << items[i].toString();
    }
    return out;
}

}  // namespace ostrivan::engine
