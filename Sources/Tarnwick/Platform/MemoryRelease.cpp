#include "Platform/MemoryRelease.h"

#include <malloc.h>

namespace MemoryRelease {

void handBack() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void keepBuffersForReuse() {
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, 1);
    // No block gets a mapping of its own (the heap still maps more room when it cannot grow).
    ::mallopt(M_MMAP_MAX, 0);
    // Free room at the heap's top stays until handBack, up to a burst's worth.
    ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
}

}  // namespace MemoryRelease
