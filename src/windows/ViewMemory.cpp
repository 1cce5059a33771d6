// SPDX-License-Identifier: Apache-2.0
#include "windows/ViewMemory.h"

#include <QHash>
#include <QString>
#include <QWidget>

namespace ostrivan::windows {

ViewMemory& ViewMemory::of(const char* kind) {
    return of(kind, ViewMemory());
}

ViewMemory& ViewMemory::of(const char* kind, const ViewMemory& initial) {
    // Windows live on the application object's thread only, so one table serves the process.
    static QHash<QString, ViewMemory> memories;
    const QString key = QString::fromLatin1(kind);
    auto it = memories.find(key);
    if (it == memories.end()) it = memories.insert(key, initial);
    return *it;
}

void ViewMemory::remember(const PreviewPageView& view) {
    zoomMode = view.zoomMode();
    zoomPercent = view.zoomPercent();
    layout = view.pageLayout();
}

void ViewMemory::rememberPlace(const QWidget& window) {
    placement = window.saveGeometry();
}

bool ViewMemory::placeWindow(QWidget& window) const {
    // A screen that is gone since puts the window back on one that is there.
    return !placement.isEmpty() && window.restoreGeometry(placement);
}

void ViewMemory::applyTo(PreviewPageView& view) const {
    view.setPageLayout(layout);
    view.setZoomMode(zoomMode, zoomPercent);
}

}  // namespace ostrivan::windows
