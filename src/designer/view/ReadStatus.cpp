// SPDX-License-Identifier: Apache-2.0
#include "designer/view/ReadStatus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "designer/BackgroundRead.h"

namespace ostrivan::designer {

// Shows the state of one background read as a row of moving bar, text and cancel button. Each
// stateChanged of the read runs follow(), which takes what it shows afresh from the read, so no
// copy of that state is kept here; the button only passes the cancel on.
ReadStatus::ReadStatus(BackgroundRead& read, const QString& name, QWidget* parent)
    : QWidget(parent), read_(read) {
    setObjectName(name);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    busy_ = new QProgressBar;
    busy_->setRange(0, 0);  // moving: how long the server takes is not known
    busy_->setTextVisible(false);
    busy_->setMaximumWidth(60);
    busy_->setMaximumHeight(12);
    layout->addWidget(busy_);
    text_ = new QLabel;
    text_->setObjectName(name + QStringLiteral("Text"));
    text_->setWordWrap(true);
    layout->addWidget(text_, 1);
    cancel_ = new QPushButton(QStringLiteral("取消"));
    cancel_->setObjectName(name + QStringLiteral("Cancel"));
    layout->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, &read_, [this] { read_.cancel(); });
    connect(&read_, &BackgroundRead::stateChanged, this, &ReadStatus::follow);
    // A read already running or ended shows at once, without waiting for the next stateChanged.
    follow();
}

QString ReadStatus::text() const {
    // isHidden(), not !isVisible(): the text still counts while only the window around it is not
    // shown.
    return isHidden() ? QString() : text_->text();
}

void ReadStatus::follow() {
    const bool running = read_.running();
    busy_->setVisible(running);
    cancel_->setVisible(running);
    text_->setText(running ? read_.what() : read_.outcome());
    // An outcome keeps the row up after the bar and button have gone.
    setVisible(running || !read_.outcome().isEmpty());
}

}  // namespace ostrivan::designer
