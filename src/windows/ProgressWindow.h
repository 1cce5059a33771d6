/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <memory>

class QLabel;
class QWidget;

namespace ostrivan::windows {

// The small window that tells the user which page is being printed. Created only when windows
// can be shown (ostrivan::windowsAvailable()) and the print is still running after a short delay
// (kShowDelayMs), as QProgressDialog's minimumDuration: a quick print neither flashes a window
// nor pays for making one; headless it does nothing. Never modal; it closes when closed
// explicitly or destroyed, so a run that ends with an error leaves no window behind.
class ProgressWindow {
public:
    static constexpr int kShowDelayMs = 400;

    // The delay starts here.
    explicit ProgressWindow(const QString& title);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // Shows "正在打印 第 N 页", opening the window first once the delay has passed. Lets the window
    // repaint at most every few tenths of a second, so a long run is not slowed by event
    // processing; user input waits until the run returns.
    void setPage(int page);
    void close();

    bool isShown() const;
    QString text() const;  // empty when no window exists

    // Tests choose their own delay in milliseconds (0: at once), or go back to kShowDelayMs (-1).
    static void overrideShowDelay(int milliseconds);

private:
    void open();

    QString title_;
    bool windowsWanted_ = false;
    QElapsedTimer sinceStart_;
    std::unique_ptr<QWidget> window_;
    QLabel* label_ = nullptr;
    QElapsedTimer sinceEvents_;
};

}  // namespace ostrivan::windows
