#pragma once
// Work that nobody waits for.

#include <functional>

namespace tt::platform {

// Runs `job` on a thread of its own that nobody joins; when no thread can be
// had, runs it on the calling thread before returning. The job must own all
// it touches: the process may exit while it runs.
void RunDetached(std::function<void()> job);

}  // namespace tt::platform
