// SPDX-License-Identifier: Apache-2.0
#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ostrivan {

namespace {

// What Qt's dialogs say for "Cancel" once a translation of Qt's own is loaded.
bool qtIsTranslated() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel") != QLatin1String("Cancel");
}

}  // namespace

bool installQtTranslations() {
    static bool tried = false;
    if (tried || !QCoreApplication::instance()) return qtIsTranslated();
    tried = true;
    // The host's own choice of Qt's language stands.
    if (qtIsTranslated()) return true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Owned by the application object, so it lives as long as the translations are used.
    auto* qtbase = new QTranslator(QCoreApplication::instance());
    if (!qtbase->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        delete qtbase;
        return false;
    }
    QCoreApplication::installTranslator(qtbase);
    return qtIsTranslated();
}

}  // namespace ostrivan
