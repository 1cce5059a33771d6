/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <QString>

namespace ostrivan::dispatchlist {

class TFormFixAssignList;

// The built-in route: prints (DirectPrint) or previews the dispatch list of one work order.
// Errors end the run as ostrivan::Error; the report form is released on every way out.
void PrintDispatchList(const QString& MaintainId, bool DirectPrint);

// The run on a report form already created (its connection opened): queries, the materials link,
// then print or preview. PrintDispatchList creates and releases the form around it; tests use it
// to give the form a fixed clock.
void RunDispatchList(TFormFixAssignList& form, const QString& MaintainId, bool DirectPrint);

}  // namespace ostrivan::dispatchlist
