// SPDX-License-Identifier: Apache-2.0
#include "designer/view/PageArea.h"

#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>

#include "designer/view/DesignPageView.h"
#include "designer/view/DesignRuler.h"

namespace ostrivan::designer {

// Sets the page in a scroll area with a ruler above and one to its left, in a two by two grid
// whose first cell is a blank corner. The rulers read the page itself and stay outside the scroll
// area.
PageArea::PageArea(DesignPageView* page, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageArea"));
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("pageScroll"));
    scroll_->setWidget(page);
    // The page keeps its own size, so the scroll bars appear when it outgrows the view.
    scroll_->setWidgetResizable(false);
    scroll_->setBackgroundRole(QPalette::Dark);
    top_ = new DesignRuler(Qt::Horizontal, *page);
    left_ = new DesignRuler(Qt::Vertical, *page);
    auto* corner = new QWidget;
    corner->setFixedSize(DesignRuler::kThickness, DesignRuler::kThickness);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(corner, 0, 0);
    grid->addWidget(top_, 0, 1);
    grid->addWidget(left_, 1, 0);
    grid->addWidget(scroll_, 1, 1);
    // Scrolling does not repaint widgets outside the viewport, so each bar redraws both rulers.
    for (QScrollBar* bar : {scroll_->horizontalScrollBar(), scroll_->verticalScrollBar()})
        for (DesignRuler* ruler : {top_, left_})
            connect(bar, &QScrollBar::valueChanged, ruler, qOverload<>(&QWidget::update));
}

}  // namespace ostrivan::designer
