// SPDX-License-Identifier: Apache-2.0
#include "app/RunningCode.h"

namespace ostrivan {

namespace {

thread_local bool t_libraryCode = false;

}  // namespace

bool libraryCodeRunning() { return t_libraryCode; }

LibraryCodeScope::LibraryCodeScope() : previous_(t_libraryCode) { t_libraryCode = true; }
LibraryCodeScope::~LibraryCodeScope() { t_libraryCode = previous_; }

HostCodeScope::HostCodeScope() : previous_(t_libraryCode) { t_libraryCode = false; }
HostCodeScope::~HostCodeScope() { t_libraryCode = previous_; }

}  // namespace ostrivan
