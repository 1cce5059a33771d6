// SPDX-License-Identifier: Apache-2.0
// The report designer: makes and changes report templates (.rpt) with the page as it prints
// beside them (docs/designer.md).
//   ostrivan-designer [--udl DATA_LINK_FILE] [TEMPLATE.rpt]
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QTimer>

#include "app/QtTranslations.h"
#include "designer/view/DesignerWindow.h"
#include "designer/view/ScreenMap.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ostrivan-designer"));
    QApplication::setApplicationDisplayName(QStringLiteral("报表设计器"));
    QApplication::setDesktopFileName(QStringLiteral("ostrivan-designer"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("ostrivan-designer")));
    ostrivan::installQtTranslations();
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("报表设计器:制作和修改报表模板(.rpt)"));
    options.addHelpOption();
    const QCommandLineOption udl(QStringLiteral("udl"), QStringLiteral("预览用的数据链接文件"),
                                 QStringLiteral("FILE"));
    options.addOption(udl);
    options.addPositionalArgument(QStringLiteral("TEMPLATE"), QStringLiteral("要打开的报表模板"));
    options.process(app);
    ostrivan::designer::DesignerWindow window;
    // Where its parts are on the screen, for a program driving it from outside (the tests).
    ostrivan::designer::ScreenMap::fromEnvironment(window);
    if (options.isSet(udl)) window.setDataLinkFile(options.value(udl));
    if (!options.positionalArguments().isEmpty()) window.openFile(options.positionalArguments().constFirst());
    window.show();
    // Work a designer left unsaved when it ended without closing.
    QTimer::singleShot(0, &window, [&window] { window.offerRecovery(); });
    return QApplication::exec();
}
