#pragma once
// How the C library handles large blocks of memory (a manifest, a page).

namespace tt::platform {

// Has large blocks go back to the system as soon as they are freed, so that
// the peak memory follows what is in use. glibc otherwise raises its
// threshold after the first such block is freed, and the later ones stay in
// the arena of the thread that used them: with a hundred reading threads,
// that is a hundred arenas each holding the most its thread ever held.
// Called once at start-up, before any thread.
void ReturnLargeBlocksWhenFreed();

// Gives the free memory of every thread's arena back to the system. For
// after letting go of a structure of many small blocks (a page of a hundred
// thousand releases), which would otherwise stay with the thread that
// decoded it. Costs a walk over the heap: not for every small free.
void GiveBackFreeMemory();

}  // namespace tt::platform
