// SPDX-License-Identifier: Apache-2.0
#include "engine/PageSelection.h"

#include <algorithm>

#include "app/Error.h"

namespace ostrivan::engine {

int checkedLastPage(int first, int last, int count, LastPage reading) {
    const int asked = reading == LastPage::UpToTheEnd && last <= 0 ? count : last;
    const int end = reading == LastPage::UpToTheEnd ? std::min(asked, count) : asked;
    if (first < 1 || end < first || end > count)
        throw Error(QStringLiteral("要打印的第 %1 到 %2 页不在报表的第 1 到 %3 页之内")
                        .arg(first)
                        .arg(asked)
                        .arg(count));
    return end;
}

Document selectPages(const Document& all, int first, int last, int copies, bool collated) {
    Document selected;
    selected.page = all.page;
    selected.title = all.title;
    selected.fonts = all.fonts;
    selected.pictures = all.pictures;
    selected.colors = all.colors;
    const int n = std::max(1, copies);
    auto page = [&](int p) -> const Page& { return all.pageAt(p - 1); };
    if (collated) {
        for (int c = 0; c < n; ++c)
            for (int p = first; p <= last; ++p) selected.pages.push_back(page(p));
    } else {
        for (int p = first; p <= last; ++p)
            for (int c = 0; c < n; ++c) selected.pages.push_back(page(p));
    }
    return selected;
}

}  // namespace ostrivan::engine
