// SPDX-License-Identifier: Apache-2.0
#include "windows/TextFinder.h"

#include "engine/Document.h"

namespace ostrivan::windows {

// Searches the text lines of the pages and remembers the last match, from which the next search
// goes on. find() fetches pages through pageAt_ as it reaches them, and boxMm() turns a place it
// returned into a rectangle for the same set of pages. Without a page source the count is 0, so
// find() finds nothing.
void TextFinder::setPages(int count, engine::PageAt pageAt) {
    count_ = pageAt ? count : 0;
    pageAt_ = std::move(pageAt);
    last_ = {};
}

TextFinder::Place TextFinder::find(const QString& text, int fromPage, bool backwards) {
    if (text.isEmpty() || count_ == 0) return last_ = {};
    const int count = count_;
    // The comparison is case-sensitive although the matching is not: "Total" after "total" starts
    // afresh from fromPage.
    if (text != searched_ || last_.page >= count) {
        searched_ = text;
        last_ = {};
    }
    // The lines in reading order, each once round from just after (before) the last place.
    std::shared_ptr<const engine::Page> page;
    auto matches = [&](int i, int l) {
        const engine::Item& item = page->items[size_t(i)];
        return item.kind == engine::ItemKind::Text && item.text && l < int(item.text->lines.size()) &&
               item.text->lines[size_t(l)].text.contains(text, Qt::CaseInsensitive);
    };
    auto lineCount = [&](int i) {
        const engine::Item& item = page->items[size_t(i)];
        return item.kind == engine::ItemKind::Text && item.text ? int(item.text->lines.size()) : 0;
    };
    const bool fresh = last_.page < 0;
    const int startPage = fresh ? qBound(0, fromPage, count - 1) : last_.page;
    // One step more than there are pages, so the start page comes up again at the end, this time
    // whole. With 3 pages and start page 1, the order is 1, 2, 0, 1 forwards and 1, 0, 2, 1
    // backwards; a sole match is thus found again.
    for (int step = 0; step <= count; ++step) {
        const int p = backwards ? ((startPage - step) % count + count) % count : (startPage + step) % count;
        page = pageAt_(p);  // one page at a time: a stored report is read back as it is searched
        const int items = int(page->items.size());
        if (!backwards) {
            for (int i = step == 0 && !fresh ? last_.item : 0; i < items; ++i)
                for (int l = step == 0 && !fresh && i == last_.item ? last_.line + 1 : 0; l < lineCount(i); ++l)
                    if (matches(i, l)) return last_ = {p, i, l};
        } else {
            // A fresh backward search begins at the last line of the start page.
            for (int i = step == 0 && !fresh ? last_.item : items - 1; i >= 0; --i)
                for (int l = step == 0 && !fresh && i == last_.item ? last_.line - 1 : lineCount(i) - 1; l >= 0; --l)
                    if (matches(i, l)) return last_ = {p, i, l};
        }
    }
    return last_ = {};
}

QRectF TextFinder::boxMm(const Place& place) const {
    if (place.page < 0 || place.page >= count_) return {};
    const std::shared_ptr<const engine::Page> page = pageAt_(place.page);
    const engine::Item& item = page->items[size_t(place.item)];
    // The line's width on the line, its height from the line above (the item's top for the first).
    const auto& lines = item.text->lines;
    const engine::TextLine& l = lines[size_t(place.line)];
    double top = item.y, bottom = item.y + item.h;
    if (lines.size() > 1) {
        // The distance between the first two baselines serves for every line of the item. With a
        // pitch of 50 the box reaches 40 above the baseline and 12.5 below, so it is 5.25 mm high
        // after the division by 10.
        const double pitch = lines[1].baseline - lines[0].baseline;
        top = item.y + l.baseline - pitch * 0.8;
        bottom = item.y + l.baseline + pitch * 0.25;
    }
    const double width = l.width > 0 ? l.width : item.w;
    return QRectF((item.x + l.x) / 10.0, top / 10.0, width / 10.0, (bottom - top) / 10.0);
}

}  // namespace ostrivan::windows
