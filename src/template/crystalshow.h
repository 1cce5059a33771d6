/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QDialog>

#include "runtime/Ref.h"

class QToolButton;

namespace ostrivan::runtime {
class Report;
}
namespace ostrivan::viewer {
class ReportViewer;
}

namespace ostrivan::templ {

// The template route's preview window: the report viewer `crv` over the report the run opened,
// with a printer set-up button `RzMenuToolbarButton2` on a small panel over the viewer's top-left
// corner. Opens maximised and modal (the host's other windows wait until it closes).
class Tfrmcryshow : public QDialog {
    Q_OBJECT

public:
    // Creates the window hidden, its viewer with the settings stored with the window; makes
    // frmcryshow designate it.
    explicit Tfrmcryshow(QWidget* owner = nullptr);
    ~Tfrmcryshow() override;  // releases ShownReport

    // Shows the window maximised and modal; returns once the user has closed it. Throws
    // ostrivan::Error, before anything is shown, when no window can be shown here.
    int ShowModal();

    // Handlers, in the order they do their work. An error in one is shown in an error message
    // box; the rest of that handler is skipped and the window stays open.
    void FormShow();
    void RzMenuToolbarButton2Click();

    QWidget* Panel2 = nullptr;
    viewer::ReportViewer* crv = nullptr;
    QWidget* Panel1 = nullptr;
    QToolButton* RzMenuToolbarButton2 = nullptr;

    runtime::Ref<runtime::Report> ShownReport;

    // The printer glyph of the set-up button, 21 x 20 (printer.png in the window's resources).
    static QPixmap printerGlyph();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void runHandler(void (Tfrmcryshow::*handler)());
    bool formShowQueued_ = false;
};

// The window that SetViewerReport hands its report to; set by creating a Tfrmcryshow.
extern Tfrmcryshow* frmcryshow;

// Gives the window frmcryshow designates the report to show: its own reference, the one it held
// before released.
void SetViewerReport(runtime::Report* report);

}  // namespace ostrivan::templ
