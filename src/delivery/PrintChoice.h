/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

namespace ostrivan::delivery {

// What the print dialog chose: the printer (a CUPS queue, or a path ending in .pdf; empty for the
// default one), pages firstPage..lastPage (1-based; lastPage 0 for the last), copies, collation.
struct PrintChoice {
    QString printer;
    int firstPage = 1;
    int lastPage = 0;
    int copies = 1;
    bool collated = false;
};

}  // namespace ostrivan::delivery
