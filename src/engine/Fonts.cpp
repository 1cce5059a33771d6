// SPDX-License-Identifier: Apache-2.0
#include "engine/Fonts.h"

#include <QFile>
#include <QFontInfo>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <new>

#include "app/Application.h"
#include "app/Error.h"

static void initFontResources() {
    Q_INIT_RESOURCE(fonts);
}

namespace ostrivan::engine {

namespace {

const QStringList& songNames() {
    static const QStringList names{QStringLiteral("宋体"), QStringLiteral("新宋体"), QStringLiteral("SimSun"),
                                   QStringLiteral("NSimSun")};
    return names;
}

const QStringList& songFaces() {
    static const QStringList faces{QStringLiteral("AR PL SungtiL GB"), QStringLiteral("AR PL UMing CN")};
    return faces;
}

// True when the running fontconfig already maps 宋体 to the Song face first.
bool aliasActive() {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("宋体"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcChar8* first = nullptr;
    const bool ok = FcPatternGetString(pattern, FC_FAMILY, 0, &first) == FcResultMatch &&
                    QString::fromUtf8(reinterpret_cast<const char*>(first)) == songFaces().first();
    FcPatternDestroy(pattern);
    return ok;
}

void loadAlias() {
    initFontResources();
    QFile file(QStringLiteral(":/ostrivan/fonts/ostrivan-fonts.conf"));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("字体配置资源 %1 无法读取").arg(file.fileName()));
    const QByteArray xml = file.readAll();
    FcConfig* config = FcConfigGetCurrent();
    if (!config ||
        !FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.constData()), FcTrue))
        throw Error(QStringLiteral("字体配置 %1 无法载入 fontconfig").arg(file.fileName()));
}

}  // namespace

void ensureFonts() {
    // Before Qt's font database first asks fontconfig, where possible; checked again each time
    // because a host may re-initialise fontconfig behind us.
    static FcConfig* checked = nullptr;
    if (FcConfigGetCurrent() != checked) {
        if (!aliasActive()) loadAlias();
        checked = FcConfigGetCurrent();
    }
    static bool substituted = false;
    if (!substituted) {
        ensureApplication();
        for (const QString& name : songNames()) QFont::insertSubstitutions(name, songFaces());
        substituted = true;
    }
}

QFont reportFont(const FontSpec& layoutFont) {
    QFont font(layoutFont.family);
    font.setPointSizeF(layoutFont.pointSize);
    font.setBold(layoutFont.bold);
    font.setItalic(layoutFont.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

TextWidths::TextWidths(const QFont& font, const QPaintDevice* device)
    : metrics_(font, device),
      // The face of the engine the metrics measure with: one font lookup, not a second one at
      // the screen's resolution. Its tables and characters are the same at any size.
      face_(QRawFont::fromFont(QFont(font, device))),
      ascent_(metrics_.ascent()),
      height_(metrics_.height()),
      lineSpacing_(metrics_.lineSpacing()) {
    // Tables through which the shaper would move or replace glyphs; with none of them a line's
    // width is the sum of its characters' advances.
    additive_ = face_.isValid() && font.letterSpacing() == 0.0 && font.wordSpacing() == 0.0;
    for (const char* table : {"GPOS", "GSUB", "kern", "morx", "kerx"})
        additive_ = additive_ && face_.fontTable(table).isEmpty();
}

double TextWidths::advance(const QString& text) {
    if (!additive_) return shapedWidth(metrics_.horizontalAdvance(text), text);
    double width = 0;
    for (const QChar c : text) {
        auto known = advances_.find(c.unicode());
        if (known == advances_.end()) {
            const QChar::Script script = c.script();
            const bool plain = !c.isSurrogate() && !c.isMark() && c.category() != QChar::Other_Control &&
                               c.category() != QChar::Other_Format &&
                               (script == QChar::Script_Common || script == QChar::Script_Latin ||
                                script == QChar::Script_Han) &&
                               face_.supportsCharacter(c);
            const double advance = plain ? shapedWidth(metrics_.horizontalAdvance(c), QString(c)) : -1;
            known = advances_.emplace(c.unicode(), advance).first;
        }
        if (known->second < 0) return shapedWidth(metrics_.horizontalAdvance(text), text);
        width += known->second;
    }
    return width;
}

QString resolvedFamily(const FontSpec& layoutFont) {
    return QFontInfo(reportFont(layoutFont)).family();
}

qsizetype visibleCharacterCount(const QString& text) {
    // A character beyond the BMP counts once, at its high surrogate.
    return std::count_if(text.begin(), text.end(), [](QChar c) {
        return !c.isSpace() && !c.isLowSurrogate() && !c.isMark() && c.category() != QChar::Other_Control &&
               c.category() != QChar::Other_Format;
    });
}

double shapedWidth(double width, const QString& text) {
    if (width <= 0 && visibleCharacterCount(text) > 0) throw std::bad_alloc();
    return width;
}

}  // namespace ostrivan::engine
