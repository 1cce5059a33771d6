#pragma once

#include <QString>

namespace ostrivan::dispatchlist {

// The built-in route: prints (DirectPrint) or previews the dispatch list of one work order.
// Errors end the run as ostrivan::Error; the report form is released on every way out.
void PrintDispatchList(const QString& MaintainId, bool DirectPrint);

}  // namespace ostrivan::dispatchlist
