#pragma once

// Hands the heap's free pages back to the system. The allocator keeps what a
// burst of images freed for reuse, so without this the resident size of the
// process stays at its peak long after the images are gone.
namespace MemoryRelease {

void handBack();

}  // namespace MemoryRelease
