// SPDX-License-Identifier: Apache-2.0
#include "app/FreedMemory.h"

#include <malloc.h>

namespace ostrivan {

void returnFreedMemory() noexcept {
    malloc_trim(0);
}

}  // namespace ostrivan
