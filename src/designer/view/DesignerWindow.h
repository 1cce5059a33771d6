/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QMainWindow>
#include <QString>

#include <memory>

class QAction;
class QMenu;
class QListWidget;
class QLockFile;
class QTimer;
class QProcess;
class QScrollArea;

namespace ostrivan::designer {

class DataPanel;
class DesignPageView;
class PropertyPanel;
class TemplateColumns;
class TemplateDocument;

// The report designer's window: the page in the middle, the properties of what is selected and
// the problems of the template beside it, menus in Chinese (文件, 编辑, 插入, 报表). Its title
// names the file and marks unsaved changes; closing with unsaved changes asks first. F5 shows
// the template as it is now, printed from the database of the data link file chosen, in the
// template route's preview (ostrivan-print --template … --mode 1, a program of its own, so the
// page stays in view and editing goes on). The window's size, place and panels, the zoom and
// the data link file are kept in the user's settings (QSettings "Ostrivan", "ostrivan-designer").
class DesignerWindow : public QMainWindow {
    Q_OBJECT

public:
    DesignerWindow();
    ~DesignerWindow() override;

    // Opens `path`; an error is shown in a message box and false returned.
    bool openFile(const QString& path);
    // Saves to the file opened (asking for one for a new template); false when it was not saved.
    bool saveFile();
    bool saveFileAs(const QString& path);

    TemplateDocument& document() { return *document_; }
    DesignPageView* page() const { return page_; }
    PropertyPanel* properties() const { return properties_; }
    DataPanel* dataPanel() const { return data_; }
    // The columns of the template's tables from the database (the data panel's, the field pickers').
    TemplateColumns& columns() { return *columns_; }
    // 报表 › 检查: the template checked against the database of the data link file, every problem
    // in the problems list (the reader's first, then the database's) until the next change.
    void checkWithDatabase();
    QListWidget* problems() const { return problems_; }
    QAction* action(const char* name) const;
    void setDataLinkFile(const QString& path);
    QString dataLinkFile() const { return dataLink_; }
    // Work a designer that ended without saving left (a crash, a session ended): offers each to be
    // opened again, with its changes unsaved. A window keeps such a copy of unsaved work, written a
    // moment after each change, until it is saved or the window closes.
    void offerRecovery();
    QString recoveryFile() const { return recoveryFile_; }
    // The preview's program; a test waits for it. nullptr before the first F5.
    QProcess* previewProcess() const { return preview_.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* add(QMenu* menu, const char* name, const QString& text, const QKeySequence& keys = {});
    void updateTitle();
    void showProblems();
    void insertControl(const QString& kind);
    void preview();
    bool maySave();
    std::vector<struct DesignItem> pickedControls() const;
    void copy();
    void paste();
    void duplicate();
    int pickedBand() const;
    void remember(const QString& path);
    void fillRecent();

    std::unique_ptr<TemplateDocument> document_;
    std::unique_ptr<TemplateColumns> columns_;
    DataPanel* data_ = nullptr;
    DesignPageView* page_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    PropertyPanel* properties_ = nullptr;
    QListWidget* problems_ = nullptr;
    QString dataLink_;
    QString previewFile_;
    std::unique_ptr<QProcess> preview_;
    QMenu* recent_ = nullptr;
    void writeRecovery();
    void dropRecovery();
    QString recoveryFile_;
    std::unique_ptr<QLockFile> recoveryLock_;
    QTimer* recoveryTimer_ = nullptr;
};

}  // namespace ostrivan::designer
