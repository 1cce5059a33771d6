/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace ostrivan::engine {

// Paper and margins in tenths of a millimetre, as the layout keeps them.
struct PageSetup {
    int paperWidth = 2100;
    int paperLength = 2970;
    int topMargin = 0;
    int bottomMargin = 0;
    int leftMargin = 0;
    int rightMargin = 0;
    int columns = 1;
    int columnGap = 0;
    int printableWidth() const { return paperWidth - leftMargin - rightMargin; }
    int printableHeight() const { return paperLength - topMargin - bottomMargin; }
    // The width of one column of the detail bands (the printable width with one column).
    int columnWidth() const { return (printableWidth() - (columns - 1) * columnGap) / columns; }
    // The paper and the margins in millimetres, as printers and Qt's page layouts take them.
    QSizeF sizeMm() const { return {paperWidth / 10.0, paperLength / 10.0}; }
    QMarginsF marginsMm() const {
        return {leftMargin / 10.0, topMargin / 10.0, rightMargin / 10.0, bottomMargin / 10.0};
    }
};

// One laid-out line: x from the box's left edge, baseline from the box's top, in tenths of a mm.
struct TextLine {
    QString text;
    float x = 0;
    float baseline = 0;
    float width = 0;
};

// Measured and wrapped text, shared by every item that shows the same text in the same box
// (the header repeats on every page), so it is shaped once per generation.
struct TextRun {
    int font = 0;
    std::vector<TextLine> lines;
    float width = 0;         // widest line
    bool overflows = false;  // some line runs past the box: paint it clipped
    QRgb color = 0xff000000;  // the text's colour (opaque black unless a layout says otherwise)
};

// A printed code (QR code, Data Matrix, PDF417, a 1-D barcode): its dark modules as rectangles, in
// modules from the symbol's top-left corner, quiet zone included; drawn scaled into its item's box.
struct SymbolBar {
    std::uint16_t x = 0, y = 0, w = 0, h = 0;
};
struct Symbol {
    int width = 0, height = 0;  // the whole symbol in modules, quiet zone included
    // Its own bars: its Page's symbolBars[first, first + count).
    std::uint32_t first = 0, count = 0;
    // A QR code's finder, timing and alignment patterns and version information, alike in every
    // code of its version, and its format information, alike in every code of its version, level
    // and mask, are not among its own bars: they are qrPatternBars(pattern, format) (Barcode.h),
    // moved by `at` modules right and down (its quiet zone). 0: none.
    std::uint8_t pattern = 0, at = 0;
    std::uint8_t format = 0;  // 1 + level × 8 + mask
};

enum class ItemKind : unsigned char { Fill, Text, Rule, Picture, Symbol };

// A positioned item of a page; positions are page-absolute, in tenths of a millimetre from the
// paper's top-left corner (margins included).
struct Item {
    ItemKind kind = ItemKind::Fill;
    bool black = false;                // fills: black (frame lines), else white or a colour (boxes)
    float x = 0, y = 0, w = 0, h = 0;  // box; a Rule runs through its vertical middle
    // Picture: index into Document::pictures; Symbol: into its Page's symbols; a fill that is not
    // black: -1 white, else an index into Document::colors (an int, so an Item keeps to 64 bytes).
    int picture = -1;
    std::shared_ptr<const TextRun> text;
    QString source;  // the control or band that made the item
};
// Pages hold many items: one cache line each on 64-bit machines.
static_assert(sizeof(void*) != 8 || sizeof(Item) <= 64, "an Item should stay within 64 bytes");

// Where a band landed, so a run's output can be checked band by band.
struct PlacedBand {
    QString name;
    int y = 0;
    int height = 0;
};

struct Page {
    std::vector<Item> items;  // in paint order
    std::vector<PlacedBand> bands;
    // The codes its Symbol items show (Item::picture), and their bars, each code's in a row: they
    // go with their page (a long print keeps only the pages it holds).
    std::vector<Symbol> symbols;
    std::vector<SymbolBar> symbolBars;
    std::span<const SymbolBar> barsOf(const Symbol& symbol) const {
        if (size_t(symbol.first) + symbol.count > symbolBars.size()) return {};
        return {symbolBars.data() + symbol.first, symbol.count};
    }
};

// One group of master rows as its group-header band printed it (level 0 outermost): the group
// tree of a preview, and the rows a drill-down shows.
struct GroupEntry {
    int level = 0;
    QString band;   // the group-header band
    QString value;  // the grouping field's text for these rows
    int page = 0;   // 1-based page on which the header printed
    int firstRow = 0, lastRow = 0;  // master rows covered (0-based, inclusive)
};

// The outcome of one generation: pages ready for any painter, constant once made and tied to
// no device (each painter keeps the glyphs it shapes itself).
struct Document {
    PageSetup page;
    QString title;
    QList<QFont> fonts;
    // A deque: a long print adds its pages without copying the earlier ones to a larger list.
    // Pages a streamed print has written and let go are gone from its front: pages[0] is page
    // `released` (0-based), and the page numbers go on.
    std::deque<Page> pages;
    int released = 0;
    std::vector<GroupEntry> groups;  // in the order the headers printed
    std::vector<QImage> pictures;    // each picture once, however many items show it
    std::vector<QRgb> colors;        // the background colours fills name
    int pageCount() const { return released + static_cast<int>(pages.size()); }
    // Page `index` (0-based), not yet released.
    const Page& pageAt(int index) const { return pages[static_cast<size_t>(index - released)]; }
    Page& pageAt(int index) { return pages[static_cast<size_t>(index - released)]; }
    // Lets the pages before `end` go: their receiver has written or kept them.
    void releasePagesBefore(int end) {
        for (; released < end && !pages.empty(); ++released) pages.pop_front();
    }
    // The index of `color` in `colors`, added on first use (a report has a handful).
    int colorIndex(QRgb color) {
        for (size_t i = 0; i < colors.size(); ++i)
            if (colors[i] == color) return static_cast<int>(i);
        colors.push_back(color);
        return static_cast<int>(colors.size() - 1);
    }
    // A fill's colour: black, white or its background colour.
    QRgb fillColor(const Item& item) const {
        if (item.black) return 0xff000000u;
        if (item.picture < 0 || static_cast<size_t>(item.picture) >= colors.size()) return 0xffffffffu;
        return colors[static_cast<size_t>(item.picture)];
    }
};

// Page `index` (0-based) of pages kept apart from their Document (an engine::PageStore's), held
// while the caller holds it.
using PageAt = std::function<std::shared_ptr<const Page>(int index)>;

}  // namespace ostrivan::engine
