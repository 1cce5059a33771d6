#include "app/FreedMemory.h"

#include <malloc.h>

namespace ostrivan {

void returnFreedMemory() noexcept {
    malloc_trim(0);
}

}  // namespace ostrivan
