// SPDX-License-Identifier: Apache-2.0
// The format's key table is what the layout reader admits: every key given to a kind of control
// or band it is not for is refused as the table says, every version 2 key is unknown to a version 1
// layout, and the docs' key table is the one the table makes.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "TestSupport.h"
#include "app/Error.h"
#include "engine/FormatKeys.h"
#include "engine/LayoutFile.h"

namespace ostrivan::engine {
namespace {

// A value of the key's type that the reader takes, so only where the key stands can be wrong.
QJsonValue sample(const FormatKey& key) {
    // A new key type without a case of its own gets the text "x" from the default; if the reader
    // wants another form, the tests below would see an error about the value instead of the place.
    switch (key.type) {
        case KeyType::Integer:
        case KeyType::Number:
            return 1;
        case KeyType::Boolean:
            return true;
        case KeyType::Choice:
            // The first of the choices separated by bars is enough: "a|b" gives "a".
            return QString::fromUtf8(key.choices).section(u'|', 0, 0);
        case KeyType::Color:
            return QStringLiteral("#000000");
        case KeyType::Frame:
            return QStringLiteral("all");
        case KeyType::Expression:
            return QStringLiteral("true");
        case KeyType::Texts:
            return QJsonArray{QStringLiteral("x")};
        case KeyType::List:
            return QJsonArray{};
        case KeyType::Object:
            return QJsonObject{};
        default:
            return QStringLiteral("x");
    }
}

// A layout of one band holding `band`'s keys (and the control `control`, when given).
QByteArray layout(int version, const QJsonObject& band) {
    QJsonObject report{{"name", "R"},
                       {"paper", QJsonObject{{"width", 2100}, {"length", 1600}}},
                       {"margins", QJsonObject{{"top", 50}, {"bottom", 50}, {"left", 100}, {"right", 100}}}};
    // The version comes from the caller, so the same band can be read under either version's
    // rules.
    QJsonObject root{{"format", "ostrivan-report-layout"},
                     {"version", version},
                     {"report", report},
                     {"bands", QJsonArray{band}}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Returns the reader's message, or an empty string when the layout is accepted. An accepted layout
// therefore fails the comparisons below, since each expects a message that starts with kPrefix.
QString readError(const QByteArray& json) {
    try {
        readLayout(json, QStringLiteral("keys.layout"));
    } catch (const Error& e) {
        return e.message();
    }
    return {};
}

// Holds the file name that readError passes to the reader, so the two must change together.
const QString kPrefix = QStringLiteral("报表布局 keys.layout 无效:");

TEST(FormatKeys, AControlKeyGivenToAKindItIsNotForIsRefusedAsTheTableSays) {
    // The kinds come from the table itself, so one added there is tried here too. It then needs
    // its own arm in the chain below, whose last arm takes every name not matched before it.
    const QStringList kinds = QString::fromUtf8(formatKey(KeyPlace::Control, "kind")->choices).split(u'|');
    int checked = 0;
    for (const FormatKey& key : formatKeys()) {
        // A key meant for all kinds has no wrong kind to be tried on.
        if (key.place != KeyPlace::Control || key.kinds == kAllKinds) continue;
        for (const QString& kindName : kinds) {
            // Name, kind, position and size are filled in so that the key added later is the one
            // thing out of place.
            QJsonObject control{{"name", "C"}, {"kind", kindName}, {"x", 0}, {"y", 0}, {"w", 100}, {"h", 50}};
            // Keeps a missing field from being what the message is about.
            if (kindName == u"TQRDBText") control["field"] = QStringLiteral("f");
            // The kind's index in the engine's enumeration is what the table's bits count.
            const unsigned kind = kindName == u"TQRLabel"      ? unsigned(ControlKind::TQRLabel)
                                  : kindName == u"TQRDBText"   ? unsigned(ControlKind::TQRDBText)
                                  : kindName == u"TQRRichText" ? unsigned(ControlKind::TQRRichText)
                                  : kindName == u"TQRShape"    ? unsigned(ControlKind::TQRShape)
                                  : kindName == u"TQRText"     ? unsigned(ControlKind::TQRText)
                                  : kindName == u"TQRImage"    ? unsigned(ControlKind::TQRImage)
                                                               : unsigned(ControlKind::TQRBarcode);
            if (keyIsFor(key, kind)) continue;
            control[QLatin1String(key.name)] = sample(key);
            const QJsonObject band{
                {"name", "D"}, {"kind", "detail"}, {"height", 100}, {"controls", QJsonArray{control}}};
            // The error must match in full: file prefix, JSON path of the key, then the table's
            // own reason. The reason depends on both the key and the kind it was wrongly given to.
            EXPECT_EQ(readError(layout(2, band)),
                      kPrefix + QStringLiteral("$.bands[0].controls[0].%1 %2")
                                    .arg(QLatin1String(key.name), keyKindsError(key, kind)))
                << key.name << " on " << kindName.toStdString();
            ++checked;
        }
    }
    // Guards against an empty pass: if the table or the filters above left nothing to try, the
    // loop would succeed without checking anything.
    EXPECT_GT(checked, 40);
}

TEST(FormatKeys, ABandKeyGivenToAKindItIsNotForIsRefusedAsTheTableSays) {
    const QStringList kinds = QString::fromUtf8(formatKey(KeyPlace::Band, "kind")->choices).split(u'|');
    int checked = 0;
    for (const FormatKey& key : formatKeys()) {
        if (key.place != KeyPlace::Band || key.kinds == kAllKinds) continue;
        // Here the position in the list serves directly as the kind number, with no chain of names
        // as for controls. Reordering the choices without the enumeration would test the wrong
        // bits.
        for (qsizetype kind = 0; kind < kinds.size(); ++kind) {
            // The choices are listed in the enumeration's order.
            if (keyIsFor(key, unsigned(kind))) continue;
            QJsonObject band{{"name", "B"}, {"kind", kinds[kind]}, {"height", 100}};
            band[QLatin1String(key.name)] = sample(key);
            EXPECT_EQ(readError(layout(2, band)),
                      kPrefix + QStringLiteral("$.bands[0].%1 %2")
                                    .arg(QLatin1String(key.name), keyKindsError(key, unsigned(kind))))
                << key.name << " on " << kinds[kind].toStdString();
            ++checked;
        }
    }
    EXPECT_GT(checked, 40);
}

TEST(FormatKeys, AVersion2KeyIsUnknownInAVersion1Layout) {
    int checked = 0;
    for (const FormatKey& key : formatKeys()) {
        // Only keys of controls and bands are tried, as these are the two places the code below
        // knows how to fill and to name in a path.
        if (key.version < 2 || (key.place != KeyPlace::Control && key.place != KeyPlace::Band)) continue;
        QJsonObject band{{"name", "D"}, {"kind", "detail"}, {"height", 100}};
        QString path = QStringLiteral("$.bands[0].") + QLatin1String(key.name);
        if (key.place == KeyPlace::Control) {
            // Each control key goes on a TQRLabel, even one that is not for labels. The expected
            // message is still "unknown", so the version has to be judged before the kind.
            QJsonObject control{{"name", "C"}, {"kind", "TQRLabel"}, {"x", 0},
                                {"y", 0},      {"w", 100},           {"h", 50}};
            control[QLatin1String(key.name)] = sample(key);
            // The control goes into the array after its key is set, because the array holds a copy
            // and would not see a later change.
            band["controls"] = QJsonArray{control};
            path = QStringLiteral("$.bands[0].controls[0].") + QLatin1String(key.name);
        } else {
            band[QLatin1String(key.name)] = sample(key);
        }
        EXPECT_EQ(readError(layout(1, band)), kPrefix + path + QStringLiteral(" 是未知的项")) << key.name;
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

TEST(FormatKeys, EachPlaceNamesEveryKeyOnceAndTheDocsShowTheTable) {
    for (const FormatKey& key : formatKeys()) {
        // Compares addresses, not contents. A lookup by place and name can return just one entry,
        // so if two share both, at least one of them fails to find itself. This needs formatKeys
        // and formatKey to work on the same stored table.
        EXPECT_EQ(formatKey(key.place, QLatin1String(key.name)), &key)
            << key.name << " given twice in its place";
        EXPECT_TRUE(key.version == 1 || key.version == 2) << key.name;
        // Checks both directions: a choice key must list its choices, and a key of another type
        // must list none. The pointer is read either way, so a key without choices needs an empty
        // string, not null.
        EXPECT_EQ(key.type == KeyType::Choice, *key.choices != 0) << key.name;
        EXPECT_NE(*key.description, 0) << key.name;
        // An object's keys (a list's objects') are those of a place the table has, for the
        // designer's editors to be made from.
        if (key.type == KeyType::Object || key.type == KeyType::List) {
            // Template stands here for "not set", so an object or list key has to name some other
            // place.
            EXPECT_NE(key.of, KeyPlace::Template) << key.name << " says not what it holds";
            EXPECT_FALSE(formatKeyNames(key.of, 2).isEmpty()) << key.name;
        }
    }
    QFile docs(QStringLiteral(OSTRIVAN_SOURCE_DIR "/docs/template-format.md"));
    // Stops the test here, since the comparison below means nothing without the file's text.
    ASSERT_TRUE(docs.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(docs.readAll());
    const QString begin = QStringLiteral("<!-- format-keys: made from src/engine/FormatKeys.cpp -->\n");
    const QString end = QStringLiteral("<!-- /format-keys -->");
    // The opening marker includes its line break, so the text cut out below starts at the table's
    // first character.
    const qsizetype from = text.indexOf(begin), to = text.indexOf(end);
    ASSERT_TRUE(from >= 0 && to > from) << "docs/template-format.md lacks the key table's markers";
    // With the opening marker at 10, 5 characters long, and the closing one at 40, this takes 25
    // characters from position 15.
    const QString shown = text.mid(from + begin.size(), to - from - begin.size());
    // The comparison is exact, down to spaces and the last line break. The file is read without
    // text mode, so its line endings count as well.
    if (shown != formatKeysMarkdown()) {
        // The table as it is now, for the docs.
        QFile made(QStringLiteral(OSTRIVAN_BINARY_DIR "/format-keys.md"));
        // The docs themselves are left alone; the fresh table goes to the build directory to be
        // copied over by hand. The test fails whether or not this file can be written.
        if (made.open(QIODevice::WriteOnly)) made.write(formatKeysMarkdown().toUtf8());
        ADD_FAILURE() << "docs/template-format.md's key table differs from the key table; the current one is "
                         "in " OSTRIVAN_BINARY_DIR "/format-keys.md";
    }
}

}  // namespace
}  // namespace ostrivan::engine
