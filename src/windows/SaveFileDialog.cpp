// SPDX-License-Identifier: Apache-2.0
#include "windows/SaveFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "app/BoundedText.h"
#include "app/RunningCode.h"

namespace ostrivan::windows {

// Asks where to save and whether an existing file may be replaced, as two separate steps the
// caller combines. askSaveFile() only returns a path and never asks about replacing;
// confirmReplace() takes a path from any source. Both run their dialogs inside a HostCodeScope
// that ends before the answer is read.
QString askSaveFile(QWidget* parent, const QString& proposed) {
    static const QStringList filters{QStringLiteral("PDF 文件 (*.pdf)"), QStringLiteral("Excel 工作簿 (*.xlsx)"),
                                     QStringLiteral("CSV 文件,UTF-8 (*.csv)")};
    // Same order as the filters: an index into one list is used in the other, so a new type must
    // be added to both at the same place.
    static const QStringList suffixes{QStringLiteral("pdf"), QStringLiteral("xlsx"), QStringLiteral("csv")};
    QFileDialog dialog(parent, QStringLiteral("另存为"), proposed, filters.join(QStringLiteral(";;")));
    dialog.setObjectName(QStringLiteral("saveAsDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The replace question is ours, asked of every way a file is chosen.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // An unknown or missing suffix gives -1, raised to 0 for PDF; "sales.XLSX" gives 1.
    const qsizetype type = std::max<qsizetype>(0, suffixes.indexOf(QFileInfo(proposed).suffix().toLower()));
    dialog.selectNameFilter(filters[type]);
    dialog.setDefaultSuffix(suffixes[type]);
    // Another type chosen: the name in the box takes its suffix, so the file is of that type.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        const QString suffix = suffixes.value(filters.indexOf(filter), QStringLiteral("pdf"));
        dialog.setDefaultSuffix(suffix);
        const QStringList typed = dialog.selectedFiles();
        if (typed.isEmpty()) return;
        const QFileInfo name(typed.constFirst());
        if (name.fileName().isEmpty() || name.isDir()) return;
        // Only a known suffix is replaced: with Excel chosen, "sales.csv" becomes "sales.xlsx",
        // while "v1.2" keeps its ending and becomes "v1.2.xlsx".
        const QString base = suffixes.contains(name.suffix().toLower()) ? name.completeBaseName() : name.fileName();
        dialog.selectFile(base + u'.' + suffix);
    });
    int answer = QDialog::Rejected;
    {
        const HostCodeScope host;  // the host's windows and timers go on while the user chooses
        answer = dialog.exec();
    }
    if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

bool confirmReplace(QWidget* parent, const QString& path) {
    if (!QFileInfo::exists(path)) return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("另存为"),
                    QStringLiteral("文件“%1”已存在。要替换它吗?").arg(bounded(path)), QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("replaceQuestion"));
    QPushButton* replace = box.addButton(QStringLiteral("替换"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    // The last button is the cancelling one, so pressing Enter straight away keeps the existing
    // file.
    box.setDefaultButton(qobject_cast<QPushButton*>(box.buttons().constLast()));
    {
        const HostCodeScope host;
        box.exec();
    }
    // Only the replace button means yes; Esc or closing the box counts as no.
    return box.clickedButton() == replace;
}

}  // namespace ostrivan::windows
