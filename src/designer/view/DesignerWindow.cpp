// SPDX-License-Identifier: Apache-2.0
#include "designer/view/DesignerWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListWidget>
#include <QLockFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QUuid>

#include <tuple>

#include "designer/BackgroundRead.h"
#include "designer/DatabaseCheck.h"
#include "designer/TemplateColumns.h"
#include "designer/TemplateDocument.h"
#include "designer/view/ColumnDrop.h"
#include "designer/view/DataPanel.h"
#include "designer/view/DesignPageView.h"
#include "designer/view/GroupPanel.h"
#include "designer/view/NewReportDialog.h"
#include "designer/view/ObjectListPanel.h"
#include "designer/view/PageArea.h"
#include "designer/view/PreviewValues.h"
#include "designer/view/PropertyPanel.h"

namespace ostrivan::designer {

namespace {

// Controls on the clipboard: the layout's objects as a JSON array (also as text), so they go from one
// designer window to another as they are.
const QString kControlsMime = QStringLiteral("application/x-ostrivan-controls");

// Each call makes a new object on the same store, so the constructor, the menu handlers and
// closeEvent read and write the same values, and so do the program's other windows.
QSettings settings() {
    return QSettings(QStringLiteral("Ostrivan"), QStringLiteral("ostrivan-designer"));
}

// Where windows keep copies of unsaved work: <name>.rpt, the original's path in <name>.path, and
// <name>.lock held while the window lives.
QString recoveryFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("ostrivan-designer/recovery"));
}

// The preview's program: beside the designer (the build, the package's bin/), else on the PATH.
QString printProgram() {
    const QString beside =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ostrivan-print"));
    // With no program beside the designer the PATH is searched. An empty result means that neither
    // place has it, and preview() reports that.
    if (QFileInfo(beside).isExecutable()) return beside;
    return QStandardPaths::findExecutable(QStringLiteral("ostrivan-print"));
}

}  // namespace

// The document and the columns are made before the body runs, as the page and the panels take
// references to them. The body then builds the docks, the menus and the connections, and applies
// the kept settings last: restoreState finds docks and action() finds menu entries by object name,
// so both must exist by then.
DesignerWindow::DesignerWindow()
    : document_(std::make_unique<TemplateDocument>()), columns_(std::make_unique<TemplateColumns>()) {
    setObjectName(QStringLiteral("designerWindow"));
    page_ = new DesignPageView(*document_);
    auto* area = new PageArea(page_);
    scroll_ = area->scrollArea();
    setCentralWidget(area);

    properties_ = new PropertyPanel(*document_);
    // A field's editor offers the columns of the table its key reads.
    properties_->setFieldNames(
        [this](const QString& keyPath) { return columns_->fieldsAt(*document_, keyPath); });
    auto* propertyDock = new QDockWidget(QStringLiteral("属性"), this);
    // saveState and restoreState know a dock by its object name. Renaming one loses its kept
    // place.
    propertyDock->setObjectName(QStringLiteral("propertyDock"));
    propertyDock->setWidget(properties_);
    addDockWidget(Qt::RightDockWidgetArea, propertyDock);
    problems_ = new QListWidget;
    problems_->setObjectName(QStringLiteral("problems"));
    auto* problemDock = new QDockWidget(QStringLiteral("问题"), this);
    problemDock->setObjectName(QStringLiteral("problemDock"));
    problemDock->setWidget(problems_);
    addDockWidget(Qt::BottomDockWidgetArea, problemDock);
    data_ = new DataPanel(*document_, *columns_);
    auto* dataDock = new QDockWidget(QStringLiteral("数据"), this);
    dataDock->setObjectName(QStringLiteral("dataDock"));
    dataDock->setWidget(data_);
    // Beside the properties, a tab of its own: the page keeps its room.
    addDockWidget(Qt::RightDockWidgetArea, dataDock);
    tabifyDockWidget(propertyDock, dataDock);
    // The template's parameters, the report's groups and totals, each in a panel of its own.
    auto* parameters =
        new ObjectListPanel(*document_, QStringLiteral("$.parameters"), engine::KeyPlace::Parameter,
                            QJsonObject{{"kind", "text"}}, QStringLiteral("参数"));
    parameters->setObjectName(QStringLiteral("parameterPanel"));
    auto* groups = new GroupPanel(*document_);
    groups->setObjectName(QStringLiteral("groupPanel"));
    groups->setFieldNames([this](const QString& keyPath) { return columns_->fieldsAt(*document_, keyPath); });
    auto* totals =
        new ObjectListPanel(*document_, QStringLiteral("$.layout.report.totals"), engine::KeyPlace::Total,
                            QJsonObject{{"function", "count"}}, QStringLiteral("合计"));
    totals->setObjectName(QStringLiteral("totalPanel"));
    QList<QDockWidget*> listDocks;
    // Each panel gets a dock of its own, tabbed with the data dock. The third value is the dock's
    // object name, the key of its kept place, while the title is just what the user reads.
    for (const auto& [panel, title, name] :
         {std::tuple<QWidget*, const char*, const char*>{parameters, "参数", "parameterDock"},
          {groups, "分组", "groupDock"},
          {totals, "合计", "totalDock"}}) {
        auto* dock = new QDockWidget(QString::fromUtf8(title), this);
        dock->setObjectName(QLatin1String(name));
        dock->setWidget(panel);
        addDockWidget(Qt::RightDockWidgetArea, dock);
        tabifyDockWidget(dataDock, dock);
        listDocks << dock;
    }
    // Brings the properties to the front of the tabs just stacked. A kept window state applied
    // further down may choose another tab.
    propertyDock->raise();
    connect(data_, &DataPanel::checkRequested, this, &DesignerWindow::checkWithDatabase);
    // A check cancelled (by 取消 or a change) says so where it said it was under way.
    connect(data_->checks(), &BackgroundRead::stateChanged, this, [this] {
        if (!data_->checks()->running() && !data_->checks()->outcome().isEmpty())
            statusBar()->showMessage(data_->checks()->outcome(), 5000);
    });
    new ColumnDrop(*page_, *document_);

    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    connect(add(file, "new", QStringLiteral("新建(&N)"), QKeySequence::New), &QAction::triggered, this,
            [this] {
                // Asked before anything is touched: a cancel, or a save that fails, leaves the
                // document as it is. The other entries that replace the document ask in the same
                // way.
                if (!maySave()) return;
                document_->makeNew();
                // Selected items name their band by number, which would point into the old report
                // once the document is replaced.
                page_->select({});
            });
    connect(add(file, "newFromDatabase", QStringLiteral("从数据库新建(&B)…")), &QAction::triggered, this,
            [this] {
                if (!maySave()) return;
                NewReportDialog dialog(dataLink_, this);
                if (dialog.exec() != QDialog::Accepted) return;
                // The link chosen in the dialog becomes the window's own, so later checks and
                // previews use the same database as the new report.
                setDataLinkFile(dialog.dataLinkFile());
                document_->makeNew();
                // The generated report goes in as a named change on top of the empty document that
                // makeNew leaves, so makeNew has to come first.
                document_->change(dialog.report(), QStringLiteral("从数据库新建报表"));
                page_->select({});
                data_->showTable(0);
            });
    connect(add(file, "open", QStringLiteral("打开(&O)…"), QKeySequence::Open), &QAction::triggered, this,
            [this] {
                if (!maySave()) return;
                const QString path =
                    QFileDialog::getOpenFileName(this, QStringLiteral("打开报表模板"), document_->folder(),
                                                 QStringLiteral("报表模板 (*.rpt);;所有文件 (*)"), nullptr,
                                                 QFileDialog::DontUseNativeDialog);
                if (!path.isEmpty()) openFile(path);
            });
    connect(add(file, "save", QStringLiteral("保存(&S)"), QKeySequence::Save), &QAction::triggered, this,
            [this] { saveFile(); });
    connect(add(file, "saveAs", QStringLiteral("另存为(&A)…"), QKeySequence::SaveAs), &QAction::triggered,
            this, [this] {
                const QString path = QFileDialog::getSaveFileName(
                    this, QStringLiteral("另存为"), document_->path(), QStringLiteral("报表模板 (*.rpt)"),
                    nullptr, QFileDialog::DontUseNativeDialog);
                if (!path.isEmpty()) saveFileAs(path);
            });
    recent_ = file->addMenu(QStringLiteral("最近的文件(&R)"));
    recent_->setObjectName(QStringLiteral("recent"));
    fillRecent();
    file->addSeparator();
    connect(add(file, "close", QStringLiteral("关闭(&C)"), QKeySequence::Close), &QAction::triggered, this,
            &QWidget::close);
    connect(add(file, "quit", QStringLiteral("退出(&X)"), QKeySequence::Quit), &QAction::triggered, this,
            &QWidget::close);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("编辑(&E)"));
    // Actions made by the stack enable themselves and name the step they would undo or redo, so
    // nothing here has to update them.
    QAction* undo = document_->undoStack().createUndoAction(this, QStringLiteral("撤销"));
    undo->setObjectName(QStringLiteral("undo"));
    undo->setShortcut(QKeySequence::Undo);
    edit->addAction(undo);
    QAction* redo = document_->undoStack().createRedoAction(this, QStringLiteral("重做"));
    redo->setObjectName(QStringLiteral("redo"));
    // Ctrl+Y stands first, so it is the one the menu shows. The platform's own redo key works
    // besides.
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence::Redo});
    edit->addAction(redo);
    edit->addSeparator();
    connect(add(edit, "cut", QStringLiteral("剪切(&T)"), QKeySequence::Cut), &QAction::triggered, this,
            [this] {
                // The copy has to come first: it reads the controls out of the document, where
                // they are gone after the removal.
                copy();
                document_->removeControls(pickedControls());
            });
    connect(add(edit, "copy", QStringLiteral("复制(&C)"), QKeySequence::Copy), &QAction::triggered, this,
            &DesignerWindow::copy);
    connect(add(edit, "paste", QStringLiteral("粘贴(&P)"), QKeySequence::Paste), &QAction::triggered, this,
            &DesignerWindow::paste);
    connect(add(edit, "duplicate", QStringLiteral("制作副本(&U)"), QKeySequence(Qt::CTRL | Qt::Key_D)),
            &QAction::triggered, this, &DesignerWindow::duplicate);
    // No shortcut is set here, as the page handles Del itself.
    connect(add(edit, "delete", QStringLiteral("删除(&D)")), &QAction::triggered, this,
            [this] { document_->removeControls(pickedControls()); });
    // With the first control picked.
    QMenu* arrange = edit->addMenu(QStringLiteral("排列(&G)"));
    const struct {
        const char* name;
        const char* text;
        TemplateDocument::Arrange how;
    } arrangements[] = {{"alignLeft", "左对齐", TemplateDocument::Arrange::Left},
                        {"alignRight", "右对齐", TemplateDocument::Arrange::Right},
                        {"alignTop", "顶端对齐", TemplateDocument::Arrange::Top},
                        {"alignBottom", "底端对齐", TemplateDocument::Arrange::Bottom},
                        {"sameWidth", "同宽", TemplateDocument::Arrange::SameWidth},
                        {"sameHeight", "同高", TemplateDocument::Arrange::SameHeight},
                        {"spaceAcross", "水平等距", TemplateDocument::Arrange::SpaceAcross},
                        {"spaceDown", "垂直等距", TemplateDocument::Arrange::SpaceDown}};
    for (const auto& a : arrangements) {
        // Taken by value, because the handler runs long after this table has left the stack.
        const TemplateDocument::Arrange how = a.how;
        connect(add(arrange, a.name, QString::fromUtf8(a.text)), &QAction::triggered, this,
                [this, how] { document_->arrangeControls(pickedControls(), how); });
    }
    QMenu* order = edit->addMenu(QStringLiteral("次序(&O)"));
    const struct {
        const char* name;
        const char* text;
        TemplateDocument::Order how;
    } orders[] = {{"toFront", "移到最前", TemplateDocument::Order::ToFront},
                  {"toBack", "移到最后", TemplateDocument::Order::ToBack},
                  {"forward", "上移一层", TemplateDocument::Order::Forward},
                  {"backward", "下移一层", TemplateDocument::Order::Backward}};
    for (const auto& o : orders) {
        const TemplateDocument::Order how = o.how;
        connect(add(order, o.name, QString::fromUtf8(o.text)), &QAction::triggered, this, [this, how] {
            const std::vector<DesignItem> picked = pickedControls();
            // The selection is set anew from what orderControls returns, so it follows the
            // controls to their places in the new order.
            if (!picked.empty()) page_->select(document_->orderControls(picked, how));
        });
    }

    QMenu* insert = menuBar()->addMenu(QStringLiteral("插入(&I)"));
    const struct {
        const char* name;
        const char* text;
        const char* kind;
    } kinds[] = {{"insertLabel", "标签", "TQRLabel"},
                 {"insertField", "字段", "TQRDBText"},
                 {"insertText", "文本", "TQRText"},
                 {"insertLine", "线条", "TQRShape"}};
    for (const auto& k : kinds) {
        const QString kind = QLatin1String(k.kind);
        connect(add(insert, k.name, QString::fromUtf8(k.text)), &QAction::triggered, this,
                [this, kind] { insertControl(kind); });
    }

    QMenu* bands = insert->addMenu(QStringLiteral("带(&B)"));
    // Each word serves three times: as the menu's text, as the kind handed to insertBand and as
    // the end of the action's name, such as insertBand_detail.
    const char* const kBandKinds[] = {"pageHeader", "title",   "detail",     "child",      "groupHeader",
                                      "subDetail",  "summary", "pageFooter", "groupFooter"};
    for (const char* kind : kBandKinds) {
        const QString name = QLatin1String(kind);
        auto* a = bands->addAction(name);
        a->setObjectName(QStringLiteral("insertBand_") + name);
        // Below the band picked, else at the end.
        connect(a, &QAction::triggered, this, [this, name] {
            // With band 2 picked, or a control in it, the new band becomes number 3. With nothing
            // picked it goes after the last one. The new band is then selected.
            const int at = pickedBand() >= 0 ? pickedBand() + 1 : document_->bandCount();
            page_->select({document_->insertBand(at, name)});
        });
    }
    QMenu* report = menuBar()->addMenu(QStringLiteral("报表(&R)"));
    connect(add(report, "removeBand", QStringLiteral("删除带")), &QAction::triggered, this, [this] {
        if (pickedBand() >= 0) document_->removeBand(pickedBand());
    });
    connect(add(report, "bandUp", QStringLiteral("带上移")), &QAction::triggered, this, [this] {
        const int band = pickedBand();
        // The selection follows the band when moveBand says that it moved: band 3 moved up is then
        // selected as {2, -1}, where -1 means the band itself and not a control in it. With no
        // band picked, -1 is passed on and moveBand's answer decides.
        if (document_->moveBand(band, -1)) page_->select({{band - 1, -1}});
    });
    connect(add(report, "bandDown", QStringLiteral("带下移")), &QAction::triggered, this, [this] {
        const int band = pickedBand();
        if (document_->moveBand(band, 1)) page_->select({{band + 1, -1}});
    });
    report->addSeparator();
    connect(add(report, "preview", QStringLiteral("预览(&P)"), Qt::Key_F5), &QAction::triggered, this,
            &DesignerWindow::preview);
    connect(add(report, "checkDatabase", QStringLiteral("检查(连接数据库)(&K)")), &QAction::triggered, this,
            &DesignerWindow::checkWithDatabase);
    connect(add(report, "dataLink", QStringLiteral("数据链接文件(&L)…")), &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("数据链接文件"), QFileInfo(dataLink_).absolutePath(),
            QStringLiteral("数据链接文件 (*.udl *.UDL);;所有文件 (*)"), nullptr,
            QFileDialog::DontUseNativeDialog);
        if (!path.isEmpty()) setDataLinkFile(path);
    });
    QMenu* view = menuBar()->addMenu(QStringLiteral("视图(&V)"));
    connect(add(view, "zoomIn", QStringLiteral("放大"), QKeySequence::ZoomIn), &QAction::triggered, this,
            [this] { page_->setZoom(page_->zoom() * 1.25); });
    connect(add(view, "zoomOut", QStringLiteral("缩小"), QKeySequence::ZoomOut), &QAction::triggered, this,
            [this] { page_->setZoom(page_->zoom() / 1.25); });
    // What moves and sizes snap to.
    QMenu* grid = view->addMenu(QStringLiteral("网格(&G)"));
    auto* grids = new QActionGroup(this);
    // Steps in tenths of a millimetre: 5 is shown as 0.5 and 0 turns snapping off. The number is
    // also part of the action's name (grid5), by which the constructor finds the kept step again,
    // so a new step needs just an entry here.
    for (const int tenths : {0, 5, 10, 20, 50}) {
        QAction* g = grid->addAction(tenths == 0 ? QStringLiteral("不对齐网格")
                                                 : QStringLiteral("%1 毫米").arg(tenths / 10.0));
        g->setObjectName(QStringLiteral("grid%1").arg(tenths));
        g->setCheckable(true);
        grids->addAction(g);
        // triggered comes from the user's choice and not from setChecked, so ticking the kept step
        // at the start writes no setting.
        connect(g, &QAction::triggered, this, [this, tenths] {
            page_->setGrid(tenths);
            settings().setValue(QStringLiteral("grid"), tenths);
        });
    }
    QAction* showGrid = add(view, "showGrid", QStringLiteral("显示网格"));
    showGrid->setCheckable(true);
    connect(showGrid, &QAction::toggled, page_, &DesignPageView::setGridShown);
    // Kept when the user changes it (not when a window starts with what was kept).
    connect(showGrid, &QAction::triggered, this,
            [](bool on) { settings().setValue(QStringLiteral("gridShown"), on); });
    // Lets the user bring back a dock that was closed.
    view->addAction(propertyDock->toggleViewAction());
    view->addAction(problemDock->toggleViewAction());
    view->addAction(dataDock->toggleViewAction());
    for (QDockWidget* dock : listDocks) view->addAction(dock->toggleViewAction());

    recoveryTimer_ = new QTimer(this);
    // Each start sets the two seconds anew, so a burst of edits gives one copy after its last:
    // edits at 0 and 1.5 seconds lead to a write at 3.5.
    recoveryTimer_->setSingleShot(true);
    recoveryTimer_->setInterval(2000);
    connect(recoveryTimer_, &QTimer::timeout, this, &DesignerWindow::writeRecovery);
    connect(document_.get(), &TemplateDocument::changed, this, [this] {
        updateTitle();
        showProblems();
    });
    // After the stack has taken the change (while a change is made, the stack still counts the old).
    connect(&document_->undoStack(), &QUndoStack::indexChanged, this, [this] {
        // A step that leaves the document unmodified, such as undoing back to the saved state,
        // leaves nothing to recover, so the copy goes.
        if (document_->isModified())
            recoveryTimer_->start();
        else
            dropRecovery();
    });
    // The clean state can change without the stack's index moving, so the title's modified mark
    // needs this signal too.
    connect(&document_->undoStack(), &QUndoStack::cleanChanged, this, &DesignerWindow::updateTitle);
    connect(page_, &DesignPageView::selectionChanged, this, [this] {
        const auto& selection = page_->selection();
        // The properties are those of a single item. With none or several selected the panel gets
        // a default item.
        properties_->showItem(selection.size() == 1 ? selection.front() : DesignItem{});
    });
    connect(problems_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QString path = item->data(Qt::UserRole).toString();
        // A table's problem shows the table in the data panel.
        static const QRegularExpression table(QStringLiteral("^\\$\\.tables\\[(\\d+)\\]"));
        // "$.tables[3].columns" captures 3, the number handed to the data panel. The code goes on
        // from here, so the selection is set for such a path too.
        if (const QRegularExpressionMatch m = table.match(path); m.hasMatch())
            data_->showTable(m.captured(1).toInt());
        const DesignItem at = TemplateDocument::itemAt(path);
        // A problem of the report as a whole has no place on the page, so it clears the selection
        // and nothing is scrolled.
        page_->select(at.isReport() ? std::vector<DesignItem>{} : std::vector<DesignItem>{at});
        if (!at.isReport())
            scroll_->ensureVisible(page_->itemRect(at).center().x(), page_->itemRect(at).center().y());
        // A parameter's or a total's problem shows it in its panel.
        for (ObjectListPanel* list : findChildren<ObjectListPanel*>())
            if (list->pick(path)) list->parentWidget()->raise();
    });

    // Within the screen's room with its title bar (a 1280 x 800 screen has less than 800 below it).
    const QSize room = screen()->availableGeometry().size() - QSize(20, 60);
    // With 1280 x 760 available the room is 1260 x 700, and the window becomes 1200 x 700. This is
    // the size for a first start, as kept geometry replaces it below.
    resize(QSize(1200, 800).boundedTo(room));
    // The problems are a few lines; the page gets the room.
    resizeDocks({problemDock}, {110}, Qt::Vertical);
    resizeDocks({propertyDock}, {330}, Qt::Horizontal);
    // On a first start the kept geometry and state are empty, both restore calls refuse them, and
    // the sizes set above stand. The state comes after the geometry, as the docks are laid out
    // within the window's size.
    QSettings kept = settings();
    restoreGeometry(kept.value(QStringLiteral("geometry")).toByteArray());
    restoreState(kept.value(QStringLiteral("state")).toByteArray());
    page_->setZoom(kept.value(QStringLiteral("zoom"), 1.0).toDouble());
    page_->setGrid(kept.value(QStringLiteral("grid"), 10).toInt());
    showGrid->setChecked(kept.value(QStringLiteral("gridShown"), true).toBool());
    // toggled is sent only when the check mark changes. A new action starts unchecked, so a kept
    // "false" would send nothing and the page would go on showing its grid; hence the direct call.
    page_->setGridShown(showGrid->isChecked());
    // The step is read back from the page, so the tick shows what is in force. A kept step that
    // the menu doesn't offer, say 15, finds no action and nothing is ticked.
    if (QAction* g = action(QStringLiteral("grid%1").arg(page_->grid()).toLatin1().constData()))
        g->setChecked(true);
    // Set directly and not through setDataLinkFile, which would write the setting back and have
    // the data panel read the columns while the window is starting.
    dataLink_ = kept.value(QStringLiteral("dataLink")).toString();
    columns_->setDataLinkFile(dataLink_);
    // Nothing has changed yet to send a signal, so the title and the problem list are filled by
    // hand this once.
    updateTitle();
    showProblems();
    page_->setFocus();
}

// The lock goes with the window while the copy stays on disk. That is how offerRecovery in a later
// window tells a copy left behind from one still in use.
DesignerWindow::~DesignerWindow() {
    // A window that goes without being closed (its program ends) leaves its copy of unsaved work
    // for the next one: the stack's last signals must not drop it.
    disconnect(&document_->undoStack(), nullptr, this, nullptr);
    disconnect(document_.get(), nullptr, this, nullptr);
}

// The object name is what action() searches for, so it must differ from the names of the window's
// other actions. Without keys no shortcut is set.
QAction* DesignerWindow::add(QMenu* menu, const char* name, const QString& text, const QKeySequence& keys) {
    auto* a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    if (!keys.isEmpty()) a->setShortcut(keys);
    return a;
}

// Searches the whole window, submenus included, and gives null for an unknown name.
QAction* DesignerWindow::action(const char* name) const {
    return findChild<QAction*>(QLatin1String(name));
}

// Keeps the member, the stored setting and the column reader on the same path. The columns are
// read last, when the reader already has the new link.
void DesignerWindow::setDataLinkFile(const QString& path) {
    dataLink_ = path;
    settings().setValue(QStringLiteral("dataLink"), path);
    columns_->setDataLinkFile(path);
    data_->readColumns();
}

// Checks the template against the database in the background and puts what it finds in the problem
// list. Without a data link file it asks for one first.
void DesignerWindow::checkWithDatabase() {
    if (dataLink_.isEmpty()) {
        // The menu entry's handler runs within trigger() and its dialog is modal, so the choice is
        // known on the next line. A link still empty means the user cancelled.
        action("dataLink")->trigger();
        if (dataLink_.isEmpty()) return;
    }
    // On a thread of its own, of the template as it is now; an edit meanwhile cancels it.
    const QByteArray bytes = document_->bytes();
    const QString folder = document_->folder(), link = dataLink_;
    const QString id = settings().value(QStringLiteral("previewId")).toString();
    // Replaces the whole list, as showProblems does. These results stand until the document
    // changes next, when showProblems puts the document's own problems back.
    const auto show = [this](const std::vector<DesignProblem>& found) {
        // The check reads the template first: its list holds the reader's problem too.
        problems_->clear();
        for (const DesignProblem& p : found) {
            auto* item = new QListWidgetItem(QStringLiteral("%1 %2").arg(p.path, p.what), problems_);
            item->setData(Qt::UserRole, p.path);
        }
        if (found.empty()) new QListWidgetItem(QStringLiteral("没有问题(已连接数据库检查)"), problems_);
        statusBar()->showMessage(QStringLiteral("连接数据库检查:%1 个问题").arg(found.size()), 5000);
    };
    // The work uses nothing but its own copies of the bytes, folder, link and id, so editing can
    // go on beside it. It doesn't fill the list itself but returns a function that does, which
    // keeps widgets out of the work. A check that fails is shown as one problem at "$", the whole
    // template.
    data_->checks()->start(
        QStringLiteral("正在连接数据库检查模板…"),
        [bytes, folder, link, id, show]() -> std::function<void()> {
            const std::vector<DesignProblem> found = DatabaseCheck::run(bytes, folder, link, id);
            return [show, found] { show(found); };
        },
        [show](const QString& why) {
            show({{QStringLiteral("$"), why}});
        });
    // Without a time limit the message stays until the result or the outcome of a cancelled check
    // replaces it.
    statusBar()->showMessage(QStringLiteral("正在连接数据库检查模板…"));
}

// Doesn't ask about unsaved changes: the menu handlers call maySave() first, and a new caller has
// to do the same. On failure the error is shown, and the selection and the recent files are left
// alone.
bool DesignerWindow::openFile(const QString& path) {
    QString error;
    if (!document_->open(path, &error)) {
        QMessageBox::critical(this, QStringLiteral("报表设计器"), error);
        return false;
    }
    page_->select({});
    remember(document_->path());
    return true;
}

// Writes the copy that offerRecovery may find later. The name is chosen at the first write and
// used again until dropRecovery clears it, so a window has one copy at a time.
void DesignerWindow::writeRecovery() {
    if (!document_->isModified()) return;
    if (recoveryFile_.isEmpty()) {
        QDir().mkpath(recoveryFolder());
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
        recoveryFile_ = QDir(recoveryFolder()).filePath(name + QStringLiteral(".rpt"));
        recoveryLock_ =
            std::make_unique<QLockFile>(QDir(recoveryFolder()).filePath(name + QStringLiteral(".lock")));
        // With 0 the lock doesn't go stale by age, so a window left open for hours keeps its copy.
        // The lock of a process that has ended can still be taken over.
        recoveryLock_->setStaleLockTime(0);
        // Without the lock another window could take this copy for a leftover, so nothing is
        // written. Clearing the name makes the next attempt start with a new one.
        if (!recoveryLock_->tryLock(0)) return recoveryFile_.clear();
    }
    // QSaveFile writes to a temporary file and puts it in place at commit, so a crash halfway
    // leaves the previous copy whole.
    QSaveFile copy(recoveryFile_);
    if (copy.open(QIODevice::WriteOnly) && copy.write(document_->bytes()) >= 0) copy.commit();
    // For a report that has no file yet the path is empty, which offerRecovery shows as a new
    // report.
    QSaveFile path(QString(recoveryFile_).replace(QStringLiteral(".rpt"), QStringLiteral(".path")));
    if (path.open(QIODevice::WriteOnly) && path.write(document_->path().toUtf8()) >= 0) path.commit();
}

// The timer is stopped first, or a pending write could bring the copy back. The lock goes last:
// while it is held, no other window looks at the files being removed.
void DesignerWindow::dropRecovery() {
    recoveryTimer_->stop();
    if (recoveryFile_.isEmpty()) return;
    QFile::remove(recoveryFile_);
    QFile::remove(QString(recoveryFile_).replace(QStringLiteral(".rpt"), QStringLiteral(".path")));
    recoveryLock_.reset();  // removes the lock file
    recoveryFile_.clear();
}

void DesignerWindow::offerRecovery() {
    const QDir folder(recoveryFolder());
    // Newest first, so the latest work is offered before older leftovers.
    for (const QString& name : folder.entryList({QStringLiteral("*.rpt")}, QDir::Files, QDir::Time)) {
        const QString stem = name.chopped(4);
        // A copy whose window still lives (its lock held) is that window's.
        QLockFile lock(folder.filePath(stem + QStringLiteral(".lock")));
        lock.setStaleLockTime(0);
        // Trying the lock is the test of whether the copy's window is alive. Once taken, it is
        // held while the question is open, so a second window doesn't offer the same copy.
        if (!lock.tryLock(0)) continue;
        const QString copy = folder.filePath(name);
        QFile pathFile(folder.filePath(stem + QStringLiteral(".path")));
        const QString original =
            pathFile.open(QIODevice::ReadOnly) ? QString::fromUtf8(pathFile.readAll()) : QString();
        pathFile.close();
        const auto answer = QMessageBox::question(
            this, QStringLiteral("报表设计器"),
            QStringLiteral("上次有未保存的修改留了下来(%1)。要打开它们吗?")
                .arg(original.isEmpty() ? QStringLiteral("新报表") : original),
            QMessageBox::Open | QMessageBox::Discard | QMessageBox::Ignore, QMessageBox::Open);
        if (answer == QMessageBox::Ignore) continue;  // asked again next time
        if (answer == QMessageBox::Open && maySave()) {
            QString error;
            if (!document_->openRecovered(copy, original, &error))
                QMessageBox::critical(this, QStringLiteral("报表设计器"), error);
            page_->select({});
        }
        QFile::remove(copy);
        pathFile.remove();
        if (answer == QMessageBox::Open) return;  // one at a time: this window holds it now
    }
}

// Removing the path before putting it in front keeps the list free of duplicates: opening B from
// A, B, C gives B, A, C. At most 8 are kept.
void DesignerWindow::remember(const QString& path) {
    QSettings kept = settings();
    QStringList recent = kept.value(QStringLiteral("recent")).toStringList();
    recent.removeAll(path);
    recent.prepend(path);
    kept.setValue(QStringLiteral("recent"), recent.mid(0, 8));
    fillRecent();
}

void DesignerWindow::fillRecent() {
    recent_->clear();
    // The menu is rebuilt from the settings and not from a list in memory, so it also takes in
    // files that another window has stored by then.
    for (const QString& path : settings().value(QStringLiteral("recent")).toStringList()) {
        QAction* a = recent_->addAction(path);
        connect(a, &QAction::triggered, this, [this, path] {
            if (maySave()) openFile(path);
        });
    }
    // With no recent files the entry is greyed instead of opening an empty menu.
    recent_->setEnabled(!recent_->isEmpty());
}

// Keeps the order of the selection. That matters to arrangeControls, which goes by the first
// control picked.
std::vector<DesignItem> DesignerWindow::pickedControls() const {
    std::vector<DesignItem> controls;
    for (const DesignItem& item : page_->selection())
        if (item.isControl()) controls.push_back(item);
    return controls;
}

// The first selected item with a band decides, and a control counts for the band it is in. -1
// means that no band is picked, and callers must check for it before using it as a number.
int DesignerWindow::pickedBand() const {
    for (const DesignItem& item : page_->selection())
        if (item.band >= 0) return item.band;
    return -1;
}

// With no control picked the clipboard is left as it was.
void DesignerWindow::copy() {
    QJsonArray controls;
    for (const DesignItem& item : pickedControls()) controls.append(document_->object(item));
    if (controls.isEmpty()) return;
    const QByteArray json = QJsonDocument(controls).toJson(QJsonDocument::Compact);
    auto* mime = new QMimeData;
    mime->setData(kControlsMime, json);
    mime->setText(QString::fromUtf8(json));
    // The clipboard takes ownership of the data, so it isn't deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
}

void DesignerWindow::paste() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    // Just the designer's own format is taken. The text form written by copy() isn't read back,
    // and without a band there is nowhere to paste.
    if (!mime || !mime->hasFormat(kControlsMime) || document_->bandCount() == 0) return;
    const QJsonArray controls = QJsonDocument::fromJson(mime->data(kControlsMime)).array();
    const int band = std::max(0, pickedBand());
    // The offsets of 0 keep the controls at the places they were copied from, now in the picked
    // band or else in the first. The pasted controls become the selection, ready to be moved.
    page_->select(document_->pasteControls(band, controls, 0, 0, QStringLiteral("粘贴")));
}

// Takes the objects straight from the document, so what is on the clipboard stays there.
void DesignerWindow::duplicate() {
    const std::vector<DesignItem> picked = pickedControls();
    if (picked.empty()) return;
    QJsonArray controls;
    for (const DesignItem& item : picked) controls.append(document_->object(item));
    // Beside the originals, 2 mm to the right and down, in the first one's band.
    page_->select(
        document_->pasteControls(picked.front().band, controls, 20, 20, QStringLiteral("制作副本")));
}

// True means that the file was written. maySave relies on this, so a cancelled dialog has to give
// false like a failed save.
bool DesignerWindow::saveFile() {
    if (!document_->path().isEmpty()) return saveFileAs(document_->path());
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存报表模板"), QDir::homePath(),
                                                      QStringLiteral("报表模板 (*.rpt)"), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    return !path.isEmpty() && saveFileAs(path);
}

bool DesignerWindow::saveFileAs(const QString& path) {
    QString error;
    if (!document_->save(path, &error)) {
        QMessageBox::critical(this, QStringLiteral("报表设计器"), error);
        return false;
    }
    statusBar()->showMessage(QStringLiteral("已保存 %1").arg(path), 5000);
    remember(document_->path());
    return true;
}

// Qt shows the [*] as a star while the window is marked modified and hides it otherwise, so the
// name itself never changes for that.
void DesignerWindow::updateTitle() {
    const QString name =
        document_->path().isEmpty() ? QStringLiteral("新报表") : QFileInfo(document_->path()).fileName();
    setWindowTitle(QStringLiteral("%1[*] - 报表设计器").arg(name));
    setWindowModified(document_->isModified());
}

void DesignerWindow::showProblems() {
    problems_->clear();
    for (const DesignProblem& p : document_->problems()) {
        auto* item = new QListWidgetItem(QStringLiteral("%1 %2").arg(p.path, p.what), problems_);
        // The path goes with the line as data, as the click handler needs it alone and not the
        // text around it.
        item->setData(Qt::UserRole, p.path);
    }
    if (document_->problems().empty()) new QListWidgetItem(QStringLiteral("没有问题"), problems_);
}

void DesignerWindow::insertControl(const QString& kind) {
    int band = 0;
    // The last selected item with a band decides here, not the first as in pickedBand(): with
    // items of bands 1 and 3 selected in that order, the control goes into band 3. With none it
    // goes into band 0.
    for (const DesignItem& item : page_->selection()) band = item.band >= 0 ? item.band : band;
    if (document_->bandCount() == 0) return;
    // Sizes are in tenths of a millimetre: the control starts 2 mm from the left and 1 mm down, 40
    // mm wide and 5 mm high.
    QJsonObject control{{"name", document_->freeControlName(kind)},
                        {"kind", kind},
                        {"x", 20},
                        {"y", 10},
                        {"w", 400},
                        {"h", 50}};
    // Each kind holds its content under a different key. A sample value gives the new control
    // something to show, and a shape is made 1 mm high so that it looks like a line.
    if (kind == u"TQRLabel") control["caption"] = QStringLiteral("标签");
    if (kind == u"TQRDBText") control["field"] = QStringLiteral("字段");
    if (kind == u"TQRText") control["text"] = QStringLiteral("文本");
    if (kind == u"TQRShape") control["h"] = 10;
    page_->select({document_->addControl(band, control, QStringLiteral("插入%1").arg(kind))});
}

// Runs the print program as a separate process on a temporary copy of the template, so unsaved
// edits are seen and the user's file isn't written. Each step that lacks something (the program, a
// data link, the copy, the values) ends the preview before the one still running is stopped.
void DesignerWindow::preview() {
    const QString program = printProgram();
    if (program.isEmpty()) {
        QMessageBox::critical(this, QStringLiteral("报表设计器"),
                              QStringLiteral("找不到预览用的程序 ostrivan-print"));
        return;
    }
    if (dataLink_.isEmpty()) {
        action("dataLink")->trigger();
        if (dataLink_.isEmpty()) return;
    }
    // The template as it is now, beside the file (its pictures are found from there).
    const QString folder = document_->folder().isEmpty() ? QDir::tempPath() : document_->folder();
    // The last copy may lie in another folder if the template was saved elsewhere since, so it is
    // removed by its old name before the new one is formed.
    if (!previewFile_.isEmpty()) QFile::remove(previewFile_);
    previewFile_ =
        QDir(folder).filePath(QStringLiteral(".预览-%1.rpt").arg(QCoreApplication::applicationPid()));
    QFile out(previewFile_);
    if (!out.open(QIODevice::WriteOnly) || out.write(document_->bytes()) < 0) {
        QMessageBox::critical(this, QStringLiteral("报表设计器"),
                              QStringLiteral("无法写出预览用的文件“%1”").arg(previewFile_));
        return;
    }
    // Closing writes out what is still buffered, so the other program finds the whole template.
    out.close();
    // Parameter field 1 is the work-order id, as the host gives it; a parameter without a default
    // needs a value too (the month report's month).
    PreviewValues values(document_->json().value("parameters").toArray(), this);
    if (values.exec() != QDialog::Accepted) return;
    values.remember();
    // A preview that is still open is ended and given up to two seconds to go. Its finished signal
    // then reports a crash exit, which the handler passes over, so no message appears.
    if (preview_ && preview_->state() != QProcess::NotRunning)
        preview_->kill(), preview_->waitForFinished(2000);
    preview_ = std::make_unique<QProcess>();
    preview_->setProgram(program);
    QStringList arguments{
        QStringLiteral("--template"), previewFile_, QStringLiteral("--udl"),  dataLink_,
        QStringLiteral("--id"),       values.id(),  QStringLiteral("--mode"), QStringLiteral("1")};
    // Each value gets a --param of its own, in the order of the dialog: two values A and B become
    // --param A --param B.
    for (const QString& value : values.values()) arguments << QStringLiteral("--param") << value;
    preview_->setArguments(arguments);
    connect(preview_.get(), &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        // A run that failed says why in its own lines (a preview closed or ended from here is no failure).
        if (status != QProcess::NormalExit || code == 0) return;
        QStringList said;
        // Just the lines that the program marks with its own name are shown, and mid(16) cuts off
        // that prefix of 16 characters. If there are none, the message gives the exit code
        // instead.
        for (const QString& line : QString::fromUtf8(preview_->readAllStandardError()).split(u'\n'))
            if (line.startsWith(QStringLiteral("ostrivan-print: "))) said << line.mid(16);
        auto* box = new QMessageBox(
            QMessageBox::Warning, QStringLiteral("预览"),
            said.isEmpty() ? QStringLiteral("预览没有打开(退出码 %1)").arg(code) : said.join(u'\n'),
            QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("previewFailed"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);  // editing goes on
        box->show();
    });
    preview_->start();
}

// True means that the document may be replaced or the window closed: nothing was unsaved, the user
// gave the changes up, or the save succeeded. Choosing to save and then cancelling the file dialog
// counts as no.
bool DesignerWindow::maySave() {
    if (!document_->isModified()) return true;
    const auto answer = QMessageBox::question(
        this, QStringLiteral("报表设计器"), QStringLiteral("报表模板有未保存的修改,要保存吗?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Cancel) return false;
    return answer == QMessageBox::Discard || saveFile();
}

// The question comes before anything is stopped or stored, so a refused close leaves the window
// working as before.
void DesignerWindow::closeEvent(QCloseEvent* event) {
    if (!maySave()) return event->ignore();
    data_->columnReads()->cancel();
    data_->checks()->cancel();
    // The layout and the zoom are stored here, once, while the grid, the data link and the recent
    // files are stored as soon as they change.
    QSettings kept = settings();
    kept.setValue(QStringLiteral("geometry"), saveGeometry());
    kept.setValue(QStringLiteral("state"), saveState());
    kept.setValue(QStringLiteral("zoom"), page_->zoom());
    if (!previewFile_.isEmpty()) QFile::remove(previewFile_);
    // By now the user has saved or given up the changes, so the copy must go, or the next window
    // would offer it again.
    dropRecovery();
    event->accept();
}

}  // namespace ostrivan::designer
