#include "base/run_ahead.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace tt::base {
namespace {

using namespace std::chrono_literals;

TEST(RunAhead, WaitSeesEachResultWithAtMostLimitRunning) {
  constexpr std::size_t kJobs = 40;
  std::vector<std::size_t> results(kJobs, 0);
  std::atomic<int> running{0}, most{0};
  RunAhead ahead(kJobs, 4, [&](std::size_t i) {
    const int now = ++running;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(2ms);
    results[i] = i * i;
    --running;
  });
  for (std::size_t i = 0; i < kJobs; ++i) {
    ahead.Wait(i);
    EXPECT_EQ(results[i], i * i);
  }
  EXPECT_LE(most.load(), 4);
}

TEST(RunAhead, JobsNotStartedWhenItEndsAreSkipped) {
  std::atomic<int> ran{0};
  {
    RunAhead ahead(1000, 1, [&](std::size_t) {
      ++ran;
      std::this_thread::sleep_for(5ms);
    });
    ahead.Wait(0);
  }
  EXPECT_LT(ran.load(), 100);
}

}  // namespace
}  // namespace tt::base
