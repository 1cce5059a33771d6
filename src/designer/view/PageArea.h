/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QWidget>

class QScrollArea;

namespace ostrivan::designer {

class DesignPageView;
class DesignRuler;

// The designer's page in its scroll area, with a ruler along its top and one down its left side
// that follow its scrolling and zoom.
class PageArea : public QWidget {
    Q_OBJECT

public:
    explicit PageArea(DesignPageView* page, QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return scroll_; }
    DesignRuler* topRuler() const { return top_; }
    DesignRuler* leftRuler() const { return left_; }

private:
    QScrollArea* scroll_ = nullptr;
    DesignRuler* top_ = nullptr;
    DesignRuler* left_ = nullptr;
};

}  // namespace ostrivan::designer
