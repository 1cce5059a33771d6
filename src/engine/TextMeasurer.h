/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/QtKeyHash.h"
#include "engine/Control.h"
#include "engine/Document.h"
#include "engine/FieldText.h"
#include "engine/Fonts.h"

class QPaintDevice;

namespace ostrivan::data {
class DataSet;
}

namespace ostrivan::engine {

class Control;
class Report;

// The device text is measured on for print and PDF: 1200 dpi, the resolution of Qt's own PDF
// output. Layout, the PDF writer and the tests measure on this one device, so a line's width
// and its glyphs' positions agree everywhere.
const QPaintDevice& measuringDevice();

// A 1-point frame line, in tenths of a millimetre.
inline constexpr float kFrameWidth = 254.0f / 72.0f;

// A value a text control or a print condition reads: a field of a data set's current row.
struct FieldRef {
    data::DataSet* rows = nullptr;
    int field = -1;
    // A text part's last value and its text: a header shows the same order on every page, and
    // formatting a date costs more than comparing it.
    mutable QVariant lastValue;
    mutable QString lastText;
    mutable bool known = false;
};

// How many values' codes a TQRBarcode keeps to show again on a page (PreparedControl::codes).
inline constexpr size_t kRecentSymbols = 64;

// A control of a band as one generation shows it: its font and the fields it reads, resolved
// once at the start.
struct PreparedControl {
    const Control* control = nullptr;
    int font = 0;
    data::DataSet* rows = nullptr;
    int field = -1;
    std::vector<FieldRef> parts;  // TQRText: one per text part
    bool pageCount = false;       // TQRText showing {@PageCount}: finished at the end
    int picture = -1;             // TQRImage: index into the Document's pictures
    // TQRBarcode: the codes of the values it printed on page `codesPage` (a worker's or a site's
    // code recurs on many rows), up to kRecentSymbols of them, each kept once on the page (an
    // index into its symbols).
    struct Code {
        size_t hash = 0;
        QString text;
        int symbol = -1;
    };
    std::vector<Code> codes;
    size_t codesPage = size_t(-1), codesAdded = 0;
    // The control's last few measured texts: rows cycle through a handful of teams, trades
    // and hours, found here without hashing the text.
    struct Measured {
        QString text;
        int flags = -1, width = -1, height = -1;
        std::shared_ptr<const TextRun> run;
    };
    std::array<Measured, 4> recent;
    unsigned next = 0;
};

// A control's text laid out in its box.
struct PlacedText {
    float x = 0, y = 0, w = 0, h = 0;
    std::shared_ptr<const TextRun> run;
};

// The texts of one generation: each control's text made from its row and the report's values,
// measured and wrapped in its box with the metrics of one device. What it measured is kept for
// the generation (the header repeats on every page), bounded so a run over many distinct texts
// keeps only what its pages hold. The generation owns one and places what it returns.
class TextMeasurer {
public:
    // The fonts it measures in are appended to `fonts` (the Document's) as they are first used.
    TextMeasurer(const Report& report, const QPaintDevice& device, QList<QFont>& fonts);

    // The index of a layout font in the Document's fonts, added on first use; and the layout
    // font of an index.
    int fontId(const FontSpec& layoutFont);
    const FontSpec& fontSpec(int id) const { return fontSpecs_[size_t(id)]; }

    // The text a control shows on page `page` (1-based). With `pieces`, a text showing the page
    // count gives the texts around each {@PageCount} there.
    QString controlText(const PreparedControl& prepared, int page, QStringList* pieces = nullptr) const;

    // The control's text laid out in its box at `y` (tenths of a mm from the paper's top): the
    // box moves and shrinks to an auto-sized text, and is never lower than one line of its font;
    // a growing or shrinking control's box takes the height of its lines (whole tenths).
    PlacedText layoutText(PreparedControl& prepared, const QString& text, float y);

    // A text of the layout's own (a crosstab's heading or figure) on one line of a box `width`
    // wide, aligned in it; what the box cannot show is left out (as in a version 2 layout).
    std::shared_ptr<const TextRun> lineText(int font, const QString& text, int width, Alignment alignment);

    // The height `lines` lines of a font take (tenths of a mm): the first line's height and the
    // spacing of each further one; and where a line's box starts above its baseline.
    float linesHeight(int font, size_t lines) const;
    float ascent(int font) const;
    float lineHeight(int font) const;

    // The items of a text control, in paint order: its white box where it covers something, its
    // text, its frame.
    static void textItems(const Control& control, const PlacedText& placed, bool cover,
                          std::vector<Item>& out);

private:
    struct TextKey {
        int font;
        int width;
        int height;
        int flags;
        QString text;
        bool operator==(const TextKey&) const = default;
    };
    friend size_t qHash(const TextKey& key, size_t seed) {
        return qHashMulti(seed, key.font, key.width, key.height, key.flags, key.text);
    }

    std::shared_ptr<const TextRun> measure(int font, const QString& text, int width, int height, int flags);
    void clipLine(TextLine& line, int font, float boxWidth) const;

    const Report& report_;
    const QPaintDevice& device_;
    QList<QFont>& fonts_;
    double toPxX_ = 1, toPxY_ = 1;
    std::vector<FontSpec> fontSpecs_;
    std::vector<std::unique_ptr<TextWidths>> metrics_;
    // Standard maps, as every map a print fills (app/QtKeyHash.h says why).
    std::unordered_map<TextKey, std::shared_ptr<const TextRun>, QtKeyHash> texts_;
    mutable QDateTime printTime_;         // {@PrintDate} and {@PrintTime}: one moment, read when first shown
    mutable FormattedNumbers formatted_;  // masked numbers of this generation
};

}  // namespace ostrivan::engine
