#include "Platform/MemoryRelease.h"

#include <malloc.h>

namespace MemoryRelease {

void handBack() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void mapLargeBlocksApart() {
#if defined(__GLIBC__)
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

}  // namespace MemoryRelease
