/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ostrivan::designer {

class BackgroundRead;

// A line that shows a read of the database under way: a moving bar, what it does ("正在读出表
// “命令”的列…") and 取消; once cancelled, that it was; nothing when none runs. Its widgets are
// named after `name` (`<name>Text`, `<name>Cancel`), for tests.
class ReadStatus : public QWidget {
    Q_OBJECT

public:
    ReadStatus(BackgroundRead& read, const QString& name, QWidget* parent = nullptr);
    QString text() const;

private:
    void follow();

    BackgroundRead& read_;
    QProgressBar* busy_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace ostrivan::designer
