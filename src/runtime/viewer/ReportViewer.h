/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QFrame>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/viewer/ViewerSource.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace ostrivan::runtime {
class Report;
}
namespace ostrivan::windows {
class PreviewControls;
class PreviewPageView;
}  // namespace ostrivan::windows

namespace ostrivan::viewer {

class ViewerPane;

// Every setting of the viewer, each a bool property of the same name.
// clang-format off
#define OSTRIVAN_VIEWER_SETTINGS(X)                                                                  \
    X(DisplayGroupTree) X(DisplayToolbar) X(EnableGroupTree) X(EnableNavigationControls)            \
    X(EnableStopButton) X(EnablePrintButton) X(EnableZoomControl) X(EnableCloseButton)             \
    X(EnableProgressControl) X(EnableSearchControl) X(EnableDrillDown) X(EnableToolbar)            \
    X(DisplayBorder) X(DisplayTabs) X(DisplayBackgroundEdge) X(EnablePopupMenu)                    \
    X(LaunchHTTPHyperlinksInNewBrowser) X(EnableRefreshButton) X(EnableAnimationCtrl)              \
    X(EnableSelectExpertButton) X(EnableExportButton) X(EnableSearchExpertButton) X(EnableHelpButton)
// clang-format on

// The report viewer control: shows a report's pages (the engine's Document, drawn by its one
// painter) with a toolbar, a group tree, drill-down tabs and a pop-up menu, each as its settings
// say. ViewReport builds the view anew: a new generation of the report, during which the window
// keeps answering (progress, the stop button).
class ReportViewer : public QFrame {
    Q_OBJECT
    Q_PROPERTY(bool DisplayGroupTree READ DisplayGroupTree WRITE setDisplayGroupTree)
    Q_PROPERTY(bool DisplayToolbar READ DisplayToolbar WRITE setDisplayToolbar)
    Q_PROPERTY(bool EnableGroupTree READ EnableGroupTree WRITE setEnableGroupTree)
    Q_PROPERTY(bool EnableNavigationControls READ EnableNavigationControls WRITE setEnableNavigationControls)
    Q_PROPERTY(bool EnableStopButton READ EnableStopButton WRITE setEnableStopButton)
    Q_PROPERTY(bool EnablePrintButton READ EnablePrintButton WRITE setEnablePrintButton)
    Q_PROPERTY(bool EnableZoomControl READ EnableZoomControl WRITE setEnableZoomControl)
    Q_PROPERTY(bool EnableCloseButton READ EnableCloseButton WRITE setEnableCloseButton)
    Q_PROPERTY(bool EnableProgressControl READ EnableProgressControl WRITE setEnableProgressControl)
    Q_PROPERTY(bool EnableSearchControl READ EnableSearchControl WRITE setEnableSearchControl)
    Q_PROPERTY(bool EnableDrillDown READ EnableDrillDown WRITE setEnableDrillDown)
    Q_PROPERTY(bool EnableToolbar READ EnableToolbar WRITE setEnableToolbar)
    Q_PROPERTY(bool DisplayBorder READ DisplayBorder WRITE setDisplayBorder)
    Q_PROPERTY(bool DisplayTabs READ DisplayTabs WRITE setDisplayTabs)
    Q_PROPERTY(bool DisplayBackgroundEdge READ DisplayBackgroundEdge WRITE setDisplayBackgroundEdge)
    Q_PROPERTY(bool EnablePopupMenu READ EnablePopupMenu WRITE setEnablePopupMenu)
    Q_PROPERTY(bool LaunchHTTPHyperlinksInNewBrowser READ LaunchHTTPHyperlinksInNewBrowser WRITE
                   setLaunchHTTPHyperlinksInNewBrowser)
    Q_PROPERTY(bool EnableRefreshButton READ EnableRefreshButton WRITE setEnableRefreshButton)
    Q_PROPERTY(bool EnableAnimationCtrl READ EnableAnimationCtrl WRITE setEnableAnimationCtrl)
    Q_PROPERTY(bool EnableSelectExpertButton READ EnableSelectExpertButton WRITE setEnableSelectExpertButton)
    Q_PROPERTY(bool EnableExportButton READ EnableExportButton WRITE setEnableExportButton)
    Q_PROPERTY(bool EnableSearchExpertButton READ EnableSearchExpertButton WRITE setEnableSearchExpertButton)
    Q_PROPERTY(bool EnableHelpButton READ EnableHelpButton WRITE setEnableHelpButton)

public:
    enum class Setting {
#define OSTRIVAN_X(name) name,
        OSTRIVAN_VIEWER_SETTINGS(OSTRIVAN_X)
#undef OSTRIVAN_X
            Count
    };
    static constexpr int kSettingCount = int(Setting::Count);
    static const char* settingName(Setting setting);

    explicit ReportViewer(QWidget* parent = nullptr);
    ~ReportViewer() override;

    bool setting(Setting setting) const {
        return settings_[size_t(setting)];
    }
    void setSetting(Setting setting, bool on);
#define OSTRIVAN_X(name)               \
    bool name() const {                \
        return setting(Setting::name); \
    }                                  \
    void set##name(bool on) {          \
        setSetting(Setting::name, on); \
    }
    OSTRIVAN_VIEWER_SETTINGS(OSTRIVAN_X)
#undef OSTRIVAN_X

    // The report to show; the view is built by ViewReport. nullptr shows nothing.
    void setReportSource(std::shared_ptr<ViewerSource> source);
    // A report object of the runtime; the viewer holds a reference on it until it is replaced
    // or the viewer goes.
    void setReportSource(runtime::Report* report);
    ViewerSource* reportSource() const {
        return source_.get();
    }

    // Builds the view of the report anew (a new generation; drill-down tabs are closed). Throws
    // ostrivan::Error when the report cannot be shown; the view then says why. Called while a
    // view is being built, it stops that build and starts again once it has stopped.
    void ViewReport();
    // Stops the view being built; the pages laid out until then stay.
    void stop();
    // After a stop: builds the view shown again, whole, back on the page that was shown.
    void resume();
    bool isBuilding() const {
        return building_;
    }
    int generations() const {
        return generations_;
    }  // views built since creation

    // The view shown: the main report or a drill-down tab.
    ViewerPane* currentPane() const;
    ViewerPane* mainPane() const {
        return main_;
    }
    int tabCount() const;
    QString statusText() const;
    // Empty room at the toolbar's left end, for a window that lays its own button over it.
    void setToolbarIndent(int pixels);
    // The commands by object name (the toolbar's, the pop-up menu's and the keys' are the same
    // actions), the shared page commands and the thumbnail strip.
    QAction* command(const char* name) const;
    windows::PreviewControls* controls() const {
        return controls_;
    }
    windows::PreviewPageView* thumbnailView() const {
        return thumbnails_;
    }
    // Where the export button writes: given the proposed path, the file chosen ("" writes nothing).
    // Unset, Qt's file dialog asks; tests choose the file through it.
    std::function<QString(const QString& proposed)> chooseExportFile;
    // While a view is built, the window answers (its events are processed) at most this often.
    static constexpr int EventIntervalMs = 50;

public slots:
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();
    void goToPage(int page);
    void zoomWholePage();
    void zoomPageWidth();
    void zoomPercent(int percent);
    bool findNext(const QString& text);
    bool findPrevious(const QString& text);
    void printReport();                     // the print button: the print dialog, then the report's printer
    void exportReport();                    // the export button: a file dialog, then exportTo
    void exportTo(const QString& pdfPath);  // the view shown, as a PDF file (or .xlsx, .csv)
    void saveAs();                          // save as (pop-up menu, Ctrl+S): the file, replace?, exportTo
    void closeCurrentTab();                 // the close button: a drill-down tab, never the main one
    bool drillDown(int groupIndex);         // the group of the current view, in a tab of its own
    void showGroup(int groupIndex);         // the page where the group starts

signals:
    void settingChanged(const QString& name, bool on);
    void reportSourceChanged();
    void viewStarted();
    // While a view is built: the rows read so far and the page being laid out (0 while reading).
    void progressed(int rowsRead, int pagesLaidOut);
    void viewFinished();

private:
    struct Entry;
    void build(ViewerPane* pane);
    void onSearched(const QString& text, bool found, int page);
    void showPane();
    void refreshCommand();
    void resumeCommand();
    void printCommand();
    void exportCommand();
    void saveAsCommand();
    void progress(int rowsRead, int pagesLaidOut, bool reading);
    void applySettings();
    void updateControls();
    void fillGroupTree();
    void showContextMenu(const QPoint& globalPos);
    void onGroupActivated(QTreeWidgetItem* item, bool open);
    void runCommand(const std::function<void()>& command);
    ViewerPane* newPane();

    std::array<bool, kSettingCount> settings_{};
    std::shared_ptr<ViewerSource> source_;
    QToolBar* toolbar_ = nullptr;
    QWidget* indent_ = nullptr;
    QAction* indentAction_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QSplitter* side_ = nullptr;
    QTreeWidget* groupTree_ = nullptr;
    windows::PreviewPageView* thumbnails_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    ViewerPane* main_ = nullptr;
    windows::PreviewControls* controls_ = nullptr;
    QLabel* progress_ = nullptr;  // the status line: progress, page count, search results
    int progressShownBy_ = 0;
    std::vector<QAction*> commands_;                  // the viewer's own, by name
    std::vector<std::pair<QAction*, int>> governed_;  // toolbar and key entries, and the setting showing each
    bool building_ = false;
    bool stopRequested_ = false;
    bool rebuildRequested_ = false;
    int generations_ = 0;
};

}  // namespace ostrivan::viewer
