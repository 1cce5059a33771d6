/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QWidget>

#include <utility>
#include <vector>

namespace ostrivan::designer {

class DesignPageView;

// A ruler beside the designer's page, in millimetres: the top one from the bands' left edge, the
// left one from each band's top (a band's controls are placed from there). It follows the page's
// zoom and scrolling, and marks the extent of the controls picked in a light blue (following them
// while they are dragged).
class DesignRuler : public QWidget {
    Q_OBJECT

public:
    static constexpr int kThickness = 22;

    DesignRuler(Qt::Orientation orientation, DesignPageView& page, QWidget* parent = nullptr);

    Qt::Orientation orientation() const { return orientation_; }
    // Where on the ruler (pixels along it) a place of `tenths` of a millimetre is: across the
    // bands, or down the band `band`.
    int pixelAt(int tenths, int band = -1) const;
    // What it marks: the picked controls' extents along it, pixels on the ruler (from, to).
    std::vector<std::pair<int, int>> marks() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the page's pixel `along` (across or down the page) is on the ruler.
    int fromPage(int along) const;
    void paintScale(QPainter& painter, int origin, int length) const;

    Qt::Orientation orientation_;
    DesignPageView& page_;
};

}  // namespace ostrivan::designer
