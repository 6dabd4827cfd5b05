#pragma once

// Hands the heap's free pages back to the system. The allocator keeps what a
// burst of images freed for reuse, so without this the resident size of the
// process stays at its peak long after the images are gone.
namespace MemoryRelease {

void handBack();

// Gives every block of at least 256 KB (any image but a small icon) its own
// mapping, returned to the system the moment it is freed. Left to itself the
// allocator raises that bound to the largest block freed so far, after which
// images come from heaps that only ever grow; call once, before any image.
void mapLargeBlocksApart();

}  // namespace MemoryRelease
