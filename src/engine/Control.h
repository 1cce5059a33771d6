/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "engine/Barcode.h"
#include "engine/Fonts.h"
#include "engine/TextTemplate.h"
#include "engine/expression/Expression.h"

namespace ostrivan::engine {

class Band;

// The kinds of control a layout holds, by the names the layouts use.
enum class ControlKind { TQRLabel, TQRDBText, TQRRichText, TQRShape, TQRText, TQRImage, TQRBarcode };
enum class ShapeKind { qrsHorLine, qrsVertLine, qrsRectangle };
enum class PictureFit { Proportional, Stretch };
enum class Alignment { Left, Center, Right };

// Sides of a frame; a band's or control's frame is an OR of these.
enum FrameSide { FrameNone = 0, FrameTop = 1, FrameBottom = 2, FrameLeft = 4, FrameRight = 8, FrameAll = 15 };

// Formatting a control takes where its condition holds (docs/layout-format.md, "styles").
struct ControlStyle {
    std::shared_ptr<Expression> condition;
    std::optional<bool> bold, italic;
    std::optional<QRgb> color;
    std::optional<int> frame;       // FrameSide bits
    std::optional<QRgb> background;  // the box filled in this colour
};

// One control of a band. Geometry in tenths of a millimetre from the band's top-left corner.
class Control {
public:
    Control(Band& band, QString name, ControlKind kind);

    const QString& name() const { return name_; }
    ControlKind kind() const { return kind_; }
    Band& band() const { return *band_; }

    int x = 0, y = 0, width = 0, height = 0;
    int paintOrder = 0;  // lower paints first, so a higher number covers it
    int frame = FrameNone;
    Alignment alignment = Alignment::Left;
    bool autoSize = false;
    bool wordWrap = true;
    // Text controls: the box takes the height its wrapped text needs, lower (canShrink) or higher
    // (canGrow) than its own; its band changes by as much and the controls below it move with it.
    bool canGrow = false;
    bool canShrink = false;
    // The box's bottom keeps its distance to the band's bottom when the band grows or shrinks
    // (lines, rectangles and framed boxes that span the band).
    bool stretch = false;
    std::optional<FontSpec> font;  // unset: the band's font
    QRgb color = 0xff000000;       // text colour (opaque black unless the layout says otherwise)
    QRgb background = 0;           // text controls: the box filled in this colour; 0 none (white where it covers)
    // The control prints only where this holds; none: always.
    std::shared_ptr<Expression> printIf;
    // Applied in order where their conditions hold, later ones over earlier ones.
    std::vector<ControlStyle> styles;
    FontSpec effectiveFont() const;

    // TQRLabel: the text it prints (the caption); handlers set it before the band prints.
    const QString& caption() const { return caption_; }
    void setCaption(const QString& text) { caption_ = text; }
    void setText(const QString& text) { caption_ = text; }
    const QString& text() const { return caption_; }

    // TQRDBText: a field of the current row of a data set, formatted with the mask.
    QString dataSetName;
    QString field;
    QString mask;

    // TQRRichText: its lines, printed as wrapped text clipped to the box.
    const QStringList& lines() const { return lines_; }
    void clearLines() { lines_.clear(); }
    void addLine(const QString& line) { lines_.append(line); }
    void setLines(const QStringList& lines) { lines_ = lines; }

    // TQRShape: a line through the box's middle or a rectangle inside its edges. Pen width in
    // points; 0 is a hairline (one device pixel), which only a horizontal line can be.
    ShapeKind shape = ShapeKind::qrsHorLine;
    double penWidth = 0;

    // TQRText: literal text with values put in ({DataSet.field}, {?Param}, {@PageNumber}, ...);
    // TQRBarcode: the value its code carries, made the same way.
    std::vector<TextPart> textParts;

    // TQRBarcode: the code and its settings, drawn into the box (matrix codes in proportion, centred).
    BarcodeSettings barcode;

    // TQRImage: the picture, drawn into the box stretched or in proportion (centred); or, with a
    // `field`, each row's picture: the field's bytes, or with `pictureFolder` (an absolute path)
    // a file path relative to that folder.
    QImage picture;
    QString pictureFolder;
    PictureFit fit = PictureFit::Proportional;

private:
    Band* band_;
    QString name_;
    ControlKind kind_;
    QString caption_;
    QStringList lines_;
};

QString controlKindName(ControlKind kind);

}  // namespace ostrivan::engine
