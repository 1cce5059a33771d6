// SPDX-License-Identifier: Apache-2.0
#include "windows/ProgressWindow.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "app/Application.h"
#include "app/RunningCode.h"

namespace ostrivan::windows {

namespace {

// Shows which page is being printed, in a window made only once the print has lasted longer than
// the delay. No timer runs: setPage() compares the elapsed time whenever a page is reported, opens
// the window when it is due and processes events now and then so that it gets painted. close() is
// final, and the destructor calls it too.
constexpr qint64 kRepaintIntervalMs = 200;
int g_showDelayOverride = -1;

int showDelayMs() {
    // An override of 0 counts as a delay; only a negative one falls back to the default.
    return g_showDelayOverride >= 0 ? g_showDelayOverride : ProgressWindow::kShowDelayMs;
}

void letWindowPaint() {
    const HostCodeScope host;  // the host's timers may fire in here
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

ProgressWindow::ProgressWindow(const QString& title) : title_(title), windowsWanted_(windowsAvailable()) {
    sinceStart_.start();
    if (windowsWanted_ && showDelayMs() == 0) open();
}

void ProgressWindow::open() {
    // These hints ask for a title bar without a close button.
    window_ = std::make_unique<QWidget>(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window_->setWindowTitle(title_);
    auto* layout = new QVBoxLayout(window_.get());
    label_ = new QLabel(QStringLiteral("正在打印"), window_.get());
    label_->setAlignment(Qt::AlignCenter);
    label_->setMinimumWidth(240);
    layout->addWidget(label_);
    window_->show();
    letWindowPaint();
}

ProgressWindow::~ProgressWindow() {
    close();
}

void ProgressWindow::setPage(int page) {
    if (!window_) {
        if (!windowsWanted_ || sinceStart_.elapsed() < showDelayMs()) return;
        open();
    }
    label_->setText(QStringLiteral("正在打印 第 %1 页").arg(page));
    if (!sinceEvents_.isValid() || sinceEvents_.elapsed() >= kRepaintIntervalMs) {
        letWindowPaint();
        sinceEvents_.restart();
    }
}

void ProgressWindow::close() {
    windowsWanted_ = false;  // a closed window stays closed
    if (!window_) return;
    window_->close();
    window_.reset();
    // The label belonged to the window and went with it; text() relies on this null to return an
    // empty string.
    label_ = nullptr;
}

bool ProgressWindow::isShown() const {
    return window_ && window_->isVisible();
}

QString ProgressWindow::text() const {
    return label_ ? label_->text() : QString();
}

void ProgressWindow::overrideShowDelay(int milliseconds) {
    g_showDelayOverride = milliseconds;
}

}  // namespace ostrivan::windows
