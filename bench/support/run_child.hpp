#pragma once
// One timed run of another program, for the benchmarks that time whole
// processes.

#include <string>
#include <vector>

namespace tt::bench {

struct Sample {
  double seconds = 0;
  long max_rss_kb = 0;
};

// Runs `argv` (looked up on PATH) and waits for it: its wall time and peak
// memory. A run that fails ends the benchmark. With `syncAfter`, what it
// left unwritten is flushed before returning, so that it does not slow the
// next run's syncs.
Sample RunChild(const std::vector<std::string>& argv, bool syncAfter = false);

}  // namespace tt::bench
