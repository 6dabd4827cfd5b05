#pragma once

// How the heap treats image buffers. Every decode, render and encode takes a
// few buffers of megabytes; a buffer freshly mapped from the system costs a
// page fault per page on first touch, which on a busy machine costs more
// CPU than the decode that fills it. So freed buffers stay in the heap for
// the next image while work goes on, and go back once it is over.
namespace MemoryRelease {

// Hands the heap's free pages back to the system; called once work went idle.
void handBack();

// Keeps freed blocks, image buffers up to a 4K frame's included, in one heap
// for reuse rather than mapping each anew and returning it when freed; a
// larger buffer is mapped and returned, so that one huge image does not
// leave its footprint resident until the next handBack. One heap
// for every thread, because handBack reaches only the free pages of that one
// wholly (the allocator never trims the top of a thread's own heap). Call
// once, before any thread starts.
void keepBuffersForReuse();

}  // namespace MemoryRelease
