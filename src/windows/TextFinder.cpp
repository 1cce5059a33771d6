#include "windows/TextFinder.h"

#include "engine/Document.h"

namespace ostrivan::windows {

void TextFinder::setDocument(const engine::Document* document) {
    document_ = document;
    last_ = {};
}

TextFinder::Place TextFinder::find(const QString& text, int fromPage, bool backwards) {
    if (!document_ || text.isEmpty() || document_->pages.empty()) return last_ = {};
    const auto& pages = document_->pages;
    const int count = int(pages.size());
    if (text != searched_ || last_.page >= count) {
        searched_ = text;
        last_ = {};
    }
    // The lines in reading order, each once round from just after (before) the last place.
    auto matches = [&](int p, int i, int l) {
        const engine::Item& item = pages[size_t(p)].items[size_t(i)];
        return item.kind == engine::ItemKind::Text && item.text && l < int(item.text->lines.size()) &&
               item.text->lines[size_t(l)].text.contains(text, Qt::CaseInsensitive);
    };
    auto lineCount = [&](int p, int i) {
        const engine::Item& item = pages[size_t(p)].items[size_t(i)];
        return item.kind == engine::ItemKind::Text && item.text ? int(item.text->lines.size()) : 0;
    };
    const bool fresh = last_.page < 0;
    const int startPage = fresh ? qBound(0, fromPage, count - 1) : last_.page;
    for (int step = 0; step <= count; ++step) {
        const int p = backwards ? ((startPage - step) % count + count) % count : (startPage + step) % count;
        const int items = int(pages[size_t(p)].items.size());
        if (!backwards) {
            for (int i = step == 0 && !fresh ? last_.item : 0; i < items; ++i)
                for (int l = step == 0 && !fresh && i == last_.item ? last_.line + 1 : 0; l < lineCount(p, i); ++l)
                    if (matches(p, i, l)) return last_ = {p, i, l};
        } else {
            for (int i = step == 0 && !fresh ? last_.item : items - 1; i >= 0; --i)
                for (int l = step == 0 && !fresh && i == last_.item ? last_.line - 1 : lineCount(p, i) - 1; l >= 0; --l)
                    if (matches(p, i, l)) return last_ = {p, i, l};
        }
    }
    return last_ = {};
}

QRectF TextFinder::boxMm(const Place& place) const {
    if (!document_ || place.page < 0 || place.page >= document_->pageCount()) return {};
    const engine::Item& item = document_->pages[size_t(place.page)].items[size_t(place.item)];
    // The line's width on the line, its height from the line above (the item's top for the first).
    const auto& lines = item.text->lines;
    const engine::TextLine& l = lines[size_t(place.line)];
    double top = item.y, bottom = item.y + item.h;
    if (lines.size() > 1) {
        const double pitch = lines[1].baseline - lines[0].baseline;
        top = item.y + l.baseline - pitch * 0.8;
        bottom = item.y + l.baseline + pitch * 0.25;
    }
    const double width = l.width > 0 ? l.width : item.w;
    return QRectF((item.x + l.x) / 10.0, top / 10.0, width / 10.0, (bottom - top) / 10.0);
}

}  // namespace ostrivan::windows
