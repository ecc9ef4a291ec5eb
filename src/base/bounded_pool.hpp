#pragma once
// Runs many small jobs on threads, never more than a fixed number at once.
// Used wherever the program fans out: reading mods, fetching pages.

#include <cstddef>
#include <functional>

namespace tt::base {

// Calls job(i) for every i in [0, count), on at most `limit` threads at the
// same time, and returns when all calls have finished. Jobs must not throw.
// count == 0 returns at once; limit == 0 is treated as 1. The calling thread
// only waits; results are handed back through whatever the job writes (each
// job should write only its own slot).
void RunBounded(std::size_t count, std::size_t limit, const std::function<void(std::size_t)>& job);

}  // namespace tt::base
