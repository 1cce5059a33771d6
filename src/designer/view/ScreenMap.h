/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QObject>
#include <QString>

class QTimer;

namespace ostrivan::designer {

class DesignerWindow;

// Where the designer's parts are on the screen, for a program that drives the window from outside
// by the window system's own input (the tests under a real X server): with the environment
// variable OSTRIVAN_DESIGNER_SCREEN_MAP naming a file, the program writes it anew (whole, by
// renaming) a moment after anything is shown, moved, resized or painted. One line each, tab
// separated, in screen pixels (x, y, width, height):
//   window  TITLE  ACTIVE  x y w h         every top-level window shown (ACTIVE: * for the active one)
//   widget  WINDOW/OBJECT_NAME  x y w h    every named widget shown, dialogs' included, by the object
//                                          names of its window and its own (a window: its name alone)
//   action  OBJECT_NAME  x y w h           the items of a menu shown, and of toolbars
//   row     VIEW_NAME  TEXT  x y w h [TICK]  the rows in view of a named list, tree or table (TICK:
//                                          checked or unchecked, for a row with a check box)
//   tab     TEXT  x y w h                  the tabs of every tab bar shown (the panels' among them)
//   band    INDEX  NAME  x y w h           the page's bands as drawn (their strip right of the margin)
//   control BAND.INDEX  NAME  x y w h      the page's controls
//   picked  BAND.INDEX …                   what is picked on the page
// It only reads the windows; nothing is written without the variable.
class ScreenMap : public QObject {
    Q_OBJECT

public:
    ScreenMap(DesignerWindow& window, QString path);
    // The map the environment asks for, or none (nullptr) without the variable.
    static ScreenMap* fromEnvironment(DesignerWindow& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void write();

    DesignerWindow& window_;
    QString path_;
    QTimer* timer_ = nullptr;
};

}  // namespace ostrivan::designer
