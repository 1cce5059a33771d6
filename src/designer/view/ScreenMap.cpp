// SPDX-License-Identifier: Apache-2.0
#include "designer/view/ScreenMap.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QSaveFile>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include "designer/TemplateDocument.h"
#include "designer/view/DesignPageView.h"
#include "designer/view/DesignerWindow.h"

namespace ostrivan::designer {

namespace {

// One field of a line: no tab or line break of its own.
QString field(QString text) {
    // One space for each character, so a name with a tab in it cannot shift the columns after it.
    return text.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
}

// Four fields in one string, so that callers can pass it to arg() together with a name: a "%1"
// within the name is then left as it is.
QString box(const QRect& r) {
    return QStringLiteral("%1\t%2\t%3\t%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Only the corner is mapped; the size is the same in both coordinates.
QRect onScreen(const QWidget* widget, const QRect& local) {
    return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

// The rows in view of `view` under `parent`, children of expanded rows after their row.
void rows(const QAbstractItemView* view, const QModelIndex& parent, QStringList& lines) {
    const QAbstractItemModel* model = view->model();
    if (!model) return;
    const QRect room = view->viewport()->rect();
    // The limit counts all lines gathered so far, windows and widgets included, not just this
    // view's rows; it also ends the recursion on a very large tree.
    for (int row = 0; row < model->rowCount(parent) && lines.size() < 5000; ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        // Cut to what the viewport shows: in a viewport 200 high, a row at y 190 of height 20
        // gives a box 10 high. A row scrolled out of view gives an empty one and gets no line.
        const QRect at = view->visualRect(index) & room;
        const QVariant check = index.data(Qt::CheckStateRole);
        // No check state means no check box and no field at all; a partly checked row counts as
        // checked.
        const QString ticked = !check.isValid()                 ? QString()
                               : check.toInt() == Qt::Unchecked ? QStringLiteral("\tunchecked")
                                                                : QStringLiteral("\tchecked");
        if (!at.isEmpty())
            lines << QStringLiteral("row\t%1\t%2\t%3%4")
                         .arg(field(view->objectName()), field(index.data().toString()),
                              box(onScreen(view->viewport(), at)), ticked);
        // Collapsed rows are entered too; their children have no visual rectangle, so they add no
        // lines.
        if (model->hasChildren(index)) rows(view, index, lines);
    }
}

}  // namespace

// A child of the window and deleted with it, so window_ stays valid for as long as the timer can
// fire.
ScreenMap::ScreenMap(DesignerWindow& window, QString path)
    : QObject(&window), window_(window), path_(std::move(path)) {
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(30);
    connect(timer_, &QTimer::timeout, this, &ScreenMap::write);
    // On the application, the filter sees the events of every window, dialogs opened later among
    // them.
    qApp->installEventFilter(this);
    // The first map comes even if no event follows.
    timer_->start();
}

ScreenMap* ScreenMap::fromEnvironment(DesignerWindow& window) {
    const QString path = qEnvironmentVariable("OSTRIVAN_DESIGNER_SCREEN_MAP");
    // A variable set to an empty value counts as unset. The window owns the new map, so the caller
    // has nothing to delete.
    return path.isEmpty() ? nullptr : new ScreenMap(window, path);
}

// A running timer is not started again: the map comes about 30 ms after the first event of a
// burst, and steady painting, as by a moving progress bar, cannot put it off for ever.
bool ScreenMap::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Paint:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowTitleChange:
        case QEvent::WindowActivate:
            // Coalesced: one map a moment after the windows settle.
            if (watched->isWidgetType() && !timer_->isActive()) timer_->start();
            break;
        default:
            break;
    }
    // The event goes on to its widget; the filter only watches.
    return false;
}

void ScreenMap::write() {
    QStringList lines;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        // The title as the window system shows it (the unsaved mark in place of "[*]").
        const QString title =
            QString(top->windowTitle())
                .replace(QStringLiteral("[*]"), top->isWindowModified() ? QStringLiteral("*") : QString());
        // The active field is there even when empty, so the box stays in the same columns. It
        // includes the window's frame, while the "widget" line of the same window gives the area
        // inside it.
        lines << QStringLiteral("window\t%1%2\t%3")
                     .arg(field(title), top->isActiveWindow() ? QStringLiteral("\t*") : QStringLiteral("\t"),
                          box(top->frameGeometry()));
    }
    for (QWidget* widget : QApplication::allWidgets()) {
        // Also false when a parent is hidden, so what lies on a tab page not in front is left out.
        if (!widget->isVisible()) continue;
        if (!widget->objectName().isEmpty()) {
            // Named within its window: the properties' "title" is not the new report's.
            const QWidget* top = widget->window();
            const QString name = top == widget || top->objectName().isEmpty()
                                     ? widget->objectName()
                                     : top->objectName() + u'/' + widget->objectName();
            lines << QStringLiteral("widget\t%1\t%2").arg(field(name), box(onScreen(widget, widget->rect())));
        }
        // The items of a menu are not widgets of their own, so their places come from the menu.
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            for (QAction* a : menu->actions())
                if (!a->objectName().isEmpty() && a->isVisible())
                    lines << QStringLiteral("action\t%1\t%2")
                                 .arg(field(a->objectName()), box(onScreen(menu, menu->actionGeometry(a))));
        } else if (auto* bar = qobject_cast<QToolBar*>(widget)) {
            for (QAction* a : bar->actions()) {
                // An action that does not fit on the toolbar has its button hidden and gets no
                // line.
                const QWidget* button = bar->widgetForAction(a);
                if (!a->objectName().isEmpty() && button && button->isVisible())
                    lines << QStringLiteral("action\t%1\t%2")
                                 .arg(field(a->objectName()), box(onScreen(button, button->rect())));
            }
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget);
                   view && !view->objectName().isEmpty()) {
            // From the view's own root, which need not be the model's: only what the view shows is
            // listed.
            rows(view, view->rootIndex(), lines);
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            // The panels' tabs (属性, 数据) among them.
            for (int i = 0; i < tabs->count(); ++i)
                lines << QStringLiteral("tab\t%1\t%2")
                             .arg(field(tabs->tabText(i)), box(onScreen(tabs, tabs->tabRect(i))));
        }
    }
    const DesignPageView* page = window_.page();
    if (page->isVisible()) {
        const TemplateDocument& document = window_.document();
        // Control -1 stands for the band itself, in object() as in itemRect().
        for (int band = 0; band < document.bandCount(); ++band) {
            lines << QStringLiteral("band\t%1\t%2\t%3")
                         .arg(band)
                         .arg(field(document.object({band, -1}).value("name").toString()),
                              box(onScreen(page, page->itemRect({band, -1}))));
            for (int control = 0; control < document.controlCount(band); ++control)
                lines << QStringLiteral("control\t%1.%2\t%3\t%4")
                             .arg(band)
                             .arg(control)
                             .arg(field(document.object({band, control}).value("name").toString()),
                                  box(onScreen(page, page->itemRect({band, control}))));
        }
        // Written even when nothing is picked, as the word alone, so a reader can tell that from a
        // page not shown. Control 0 of band 2 is written "2.0".
        QString picked = QStringLiteral("picked");
        for (const DesignItem& item : page->selection())
            picked += QStringLiteral("\t%1.%2").arg(item.band).arg(item.control);
        lines << picked;
    }
    // The file at path_ is replaced only by commit(); when opening or writing fails, the earlier
    // map stays whole.
    QSaveFile out(path_);
    if (out.open(QIODevice::WriteOnly) && out.write((lines.join(u'\n') + u'\n').toUtf8()) >= 0) out.commit();
}

}  // namespace ostrivan::designer
