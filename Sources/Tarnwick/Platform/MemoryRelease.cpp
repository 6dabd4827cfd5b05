#include "Platform/MemoryRelease.h"

#include <malloc.h>

namespace MemoryRelease {

namespace {

// 32 MiB, the largest threshold the allocator takes: just over the 31.6 MiB of a 3840 x 2160 frame.
constexpr int largestReusedBlock = 32 * 1024 * 1024;

}  // namespace

void handBack() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void keepBuffersForReuse() {
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, 1);
    // Blocks up to a 4K frame's pixels stay in the heap; larger ones (a
    // decode of tens of megapixels) get a mapping of their own, which goes
    // back when freed rather than leaving its size in the heap for good.
    ::mallopt(M_MMAP_THRESHOLD, largestReusedBlock);
    // Free room at the heap's top stays until handBack, up to a burst's worth.
    ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
}

}  // namespace MemoryRelease
