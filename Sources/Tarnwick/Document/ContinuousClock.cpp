#include "Document/ContinuousClock.h"

#include <time.h>

namespace ContinuousClock {

double now()
{
    timespec t {};
    // CLOCK_MONOTONIC would stop during suspend; the boot-time clock does not.
    // It cannot fail on a kernel that has it (Linux 2.6.39 and later).
    clock_gettime(CLOCK_BOOTTIME, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace ContinuousClock
