/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QObject>
#include <QString>

#include <vector>

#include "windows/TextFinder.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QWidget;

namespace ostrivan::windows {

class PreviewPageView;
struct PreviewPages;

// The commands both preview windows share, on the page view shown: paging, zoom, the page layout,
// the thumbnail strip and search. Each command is one QAction (its keys, its toolbar button and its
// menu entry are the same action, and hiding it takes its keys away too); the page box, page label,
// zoom box and search box are the toolbar's widgets for them.
class PreviewControls : public QObject {
    Q_OBJECT

public:
    // The keys work anywhere in `window` (the preview window or the viewer control).
    explicit PreviewControls(QWidget* window);
    ~PreviewControls() override;

    // The view the commands work on and the pages searched (either may be nullptr).
    void setView(PreviewPageView* view, const PreviewPages* pages);
    PreviewPageView* view() const { return view_; }
    void setPages(const PreviewPages* pages);

    // By object name: firstPage previousPage nextPage lastPage zoomIn zoomOut actualSize wholePage
    // pageWidth continuous thumbnails find findNext findPrevious.
    QAction* action(const char* name) const;
    const std::vector<QAction*>& actions() const { return actions_; }
    QLineEdit* pageBox() const { return pageBox_; }
    QLabel* pageLabel() const { return pageLabel_; }
    QComboBox* zoomBox() const { return zoomBox_; }
    QLineEdit* searchBox() const { return searchBox_; }
    // The zoom box's choices as a submenu.
    void addZoomMenu(QMenu* menu);

    // Finds the next (previous) place of `text` from the current page on, marks it and shows it.
    bool find(const QString& text, bool backwards = false);
    TextFinder& finder() { return finder_; }
    // The label, the boxes and which commands can run, from the view.
    void update();

signals:
    // After each search: what was looked for, whether it was found, and on which page (1-based).
    void searched(const QString& text, bool found, int page);
    void thumbnailsToggled(bool on);

private:
    QAction* add(const char* name, const QString& text, std::initializer_list<QKeySequence> keys);
    void applyZoomText(const QString& text);

    QWidget* window_;
    PreviewPageView* view_ = nullptr;
    std::vector<QAction*> actions_;
    QLineEdit* pageBox_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QComboBox* zoomBox_ = nullptr;
    QLineEdit* searchBox_ = nullptr;
    TextFinder finder_;
    std::vector<QMetaObject::Connection> viewConnections_;
    int shownPage_ = -1;  // what the page box and the zoom box last read out
    QString shownZoom_;
};

}  // namespace ostrivan::windows
