/* SPDX-License-Identifier: Apache-2.0 */
#pragma once

#include <memory>

#include "engine/Report.h"

namespace ostrivan::dispatchlist {

// The built-in dispatch list QuickRep1, read from the layout compiled into the library. Every
// band is enabled; ChildBand2 is still the child of QRBandRecordAll until the run links it.
std::unique_ptr<engine::Report> loadDispatchListLayout();

}  // namespace ostrivan::dispatchlist
