#include "Platform/MemoryRelease.h"

#include <malloc.h>

namespace MemoryRelease {

void handBack() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace MemoryRelease
