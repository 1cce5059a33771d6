// SPDX-License-Identifier: Apache-2.0
// A Qt Widgets host: a window with the work-order id, a preview switch and a print button, as a
// maintenance program has them. The library opens its preview in this program's QApplication.
//     qt_host [--ini FILE] [--udl FILE] [--print ID]
// --print ID prints that order at once when the window is up and quits (exit 1 on failure): for
// scripts and tests.
#include <ostrivan.h>

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

// The host's strings are GBK.
char* hostString(const QString& text) {
    QStringEncoder gbk("GBK");
    const QByteArray bytes = gbk(text);
    return ostrivan_string_new_n(bytes.constData(), static_cast<int32_t>(bytes.size()));
}

// Prints or previews one order; returns the library's error, empty when the call ended normally.
QString printOrder(const QString& id, bool preview, const QString& ini, const QString& udl) {
    char* args[5] = {hostString(QStringLiteral("0")), hostString(id), hostString(preview ? "1" : "0"),
                     hostString(ini), hostString(udl)};
    char result[8] = "";
    const bool ok = printfixsend2(args[0], args[1], args[2], args[3], result, args[4]);
    for (char* arg : args) ostrivan_string_free(arg);
    if (ok) return QString();
    QStringDecoder gbk("GBK");
    const QString error = gbk(QByteArrayView(ostrivan_last_error()));
    return error.isEmpty() ? QStringLiteral("printfixsend2 failed") : error;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    const QCommandLineOption iniOption(QStringLiteral("ini"), QStringLiteral("INI 文件"), QStringLiteral("FILE"));
    const QCommandLineOption udlOption(QStringLiteral("udl"), QStringLiteral("数据链接文件"), QStringLiteral("FILE"));
    const QCommandLineOption printOption(QStringLiteral("print"), QStringLiteral("打印后退出"), QStringLiteral("ID"));
    options.addOptions({iniOption, udlOption, printOption});
    options.process(app);

    QWidget window;
    window.setWindowTitle(QStringLiteral("维修派工单"));
    auto* id = new QLineEdit(options.value(printOption));
    auto* preview = new QCheckBox(QStringLiteral("打印前预览"));
    auto* print = new QPushButton(QStringLiteral("打印派工单"));
    auto* status = new QLabel;
    auto* form = new QFormLayout(&window);
    form->addRow(QStringLiteral("维修单号:"), id);
    form->addRow(preview);
    form->addRow(print);
    form->addRow(status);
    QObject::connect(print, &QPushButton::clicked, [&] {
        const QString error =
            printOrder(id->text(), preview->isChecked(), options.value(iniOption), options.value(udlOption));
        status->setText(error.isEmpty() ? QStringLiteral("已打印 %1").arg(id->text()) : error);
    });
    window.show();

    if (options.isSet(printOption)) {
        int exitCode = 0;
        QTimer::singleShot(0, [&] {
            const QString error =
                printOrder(id->text(), false, options.value(iniOption), options.value(udlOption));
            std::fprintf(error.isEmpty() ? stdout : stderr, "%s\n", error.isEmpty() ? "OK" : qPrintable(error));
            exitCode = error.isEmpty() ? 0 : 1;
            app.quit();
        });
        app.exec();
        return exitCode;
    }
    return app.exec();
}
