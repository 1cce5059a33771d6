/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <vector>

#include "designer/BandPictures.h"
#include "designer/DesignItem.h"

namespace ostrivan::designer {

class TemplateDocument;

// The designer's page: the layout's bands stacked as they print, each with its kind and name in
// the margin at its left, their controls drawn by the previews' painter (render::PagePainter)
// from the engine's layout of the band. Controls are selected by a click (Ctrl+click adds or
// takes one away), moved by dragging or the arrow keys (Shift: 5 mm a step, else 1 mm), resized
// by the handle at their bottom right corner or Ctrl+arrow keys, deleted by Del; a drag from a
// free place picks the controls the rubber band touches (with Ctrl: adds them); a band's height
// follows its bottom edge dragged. Every change is one undoable change of the document.
class DesignPageView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kGutter = 130;  // the band names' margin, in pixels
    static constexpr int kBandGap = 6;
    static constexpr int kHandle = 7;

    explicit DesignPageView(TemplateDocument& document, QWidget* parent = nullptr);

    // Pixels a tenth of a millimetre at the zoom (1.0: real size).
    double scale() const;
    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    // Where moves and sizes snap to, in tenths of a millimetre (0: no snapping).
    void setGrid(int tenths);
    int grid() const { return grid_; }
    // The grid drawn as dots on the bands: at the snapping step (1 mm without snapping), every
    // fifth or tenth point alone when they would crowd closer than a few pixels.
    void setGridShown(bool shown);
    bool gridShown() const { return gridShown_; }
    // The grid's step as drawn at the zoom, in tenths of a millimetre.
    int shownGridStep() const;

    const std::vector<DesignItem>& selection() const { return selection_; }
    // Where a picked control is shown while it is dragged (moved or resized), in pixels; its place
    // otherwise.
    QRect shownRect(const DesignItem& item) const;
    void select(const std::vector<DesignItem>& items);
    // Where an item is on the view, in pixels (a band: its strip right of the margin).
    QRect itemRect(const DesignItem& item) const;
    const BandPictures& pictures() const { return pictures_; }

    // Where the band's strip starts on the view, in pixels; its height in tenths of a millimetre.
    int bandTop(int band) const;
    int bandHeight(int band) const;
    int bandCount() const { return int(heights_.size()); }
    // The bands' width (the report's printable width), tenths of a millimetre.
    int pageWidth() const { return pageWidth_; }

    QSize sizeHint() const override;

    // A band's kind and name as its margin shows them: on two lines where the band is tall
    // enough, else on one ("detail Detail"), elided to the margin's width, in a font small enough
    // for the band's height (never below 7 pixels); the whole text is the margin's tooltip.
    QStringList bandLabelLines(int band, QFont* font = nullptr) const;
    QString bandLabelTip(int band) const;

signals:
    void selectionChanged();
    // What the rulers show changed: the zoom, the bands, the selection or a control's place.
    void viewChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Drag { None, Move, Resize, BandHeight, Rubber };
    void rebuild();
    DesignItem controlAt(const QPoint& pos) const;
    int bandAt(const QPoint& pos) const;
    int snapped(int tenths) const;
    QPoint dragTenths(const QPoint& pos) const;

    TemplateDocument& document_;
    BandPictures pictures_;
    std::vector<int> heights_;  // the bands' heights, tenths of a millimetre
    int pageWidth_ = 1900;      // the printable width, tenths of a millimetre
    double zoom_ = 1.0;
    int grid_ = 10;
    bool gridShown_ = true;
    std::vector<DesignItem> selection_;
    Drag drag_ = Drag::None;
    QPoint pressedAt_, draggedTo_;
    int draggedBand_ = -1;
    bool adding_ = false;  // the rubber band adds to what was picked
};

}  // namespace ostrivan::designer
