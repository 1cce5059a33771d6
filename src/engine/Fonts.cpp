#include "engine/Fonts.h"

#include <QFile>
#include <QFontInfo>
#include <QStringList>

#include <fontconfig/fontconfig.h>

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

QString resolvedFamily(const FontSpec& layoutFont) {
    return QFontInfo(reportFont(layoutFont)).family();
}

}  // namespace ostrivan::engine
