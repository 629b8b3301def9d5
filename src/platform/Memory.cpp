#include "platform/Memory.h"

#include <cstdlib>  // tells which C library this is

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void ReleaseFreeMemory() {
#if defined(__GLIBC__)
    // Also the free pages amid blocks still in use, not only those at the heap's end.
    ::malloc_trim(0);
#endif
}

}  // namespace platform
