/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QRectF>
#include <QString>

#include "engine/Document.h"

namespace ostrivan::windows {

// Finds a text (without regard to case) in the text lines of a document's pages, place after
// place, forwards or backwards, round again past the last (first) page. Both preview windows
// search with it.
class TextFinder {
public:
    struct Place {
        int page = -1;  // 0-based; -1: nothing found
        int item = -1;
        int line = -1;
    };

    // The pages searched, `pageAt(0)` .. `pageAt(count - 1)` (read one at a time); forgets the
    // last place.
    void setPages(int count, engine::PageAt pageAt);
    // The next place of `text` after the last one found (or from the start of page `fromPage`,
    // 0-based, when the text changed or nothing was found yet); backwards the one before it.
    Place find(const QString& text, int fromPage, bool backwards = false);
    Place last() const { return last_; }
    void forget() { last_ = {}; }
    // The box of the place's line on its page, in millimetres from the page's top-left corner.
    QRectF boxMm(const Place& place) const;

private:
    int count_ = 0;
    engine::PageAt pageAt_;
    QString searched_;
    Place last_;
};

}  // namespace ostrivan::windows
