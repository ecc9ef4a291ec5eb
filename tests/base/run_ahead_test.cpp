/*
 * Starts batches of jobs with RunAhead and collects their results by index through Wait, from one
 * thread or two. Atomic counters kept outside the batch show how many jobs overlapped, how often
 * each ran and how many had begun when the batch was destroyed.
 */
#include "base/run_ahead.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tt::base {
namespace {

using namespace std::chrono_literals;

TEST(RunAhead, WaitGivesEachResultWithAtMostLimitRunning) {
  constexpr std::size_t kJobs = 40;
  std::atomic<int> running{0}, most{0};
  RunAhead<std::string> ahead(kJobs, 4, [&](std::size_t i) {
    const int now = ++running;
    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(2ms);
    --running;
    return std::to_string(i * i);
  });
  ASSERT_EQ(ahead.Count(), kJobs);
  for (std::size_t i = 0; i < kJobs; ++i) EXPECT_EQ(ahead.Wait(i), std::to_string(i * i));
  EXPECT_LE(most.load(), 4);
}

// A walk and a follower both wait on the same results: each job runs once
// and both see what it gave, however they interleave.
TEST(RunAhead, SeveralThreadsWaitForTheSameResults) {
  constexpr std::size_t kJobs = 200;
  std::vector<std::atomic<int>> runs(kJobs);
  RunAhead<std::unique_ptr<std::size_t>> ahead(kJobs, 3, [&](std::size_t i) {
    ++runs[i];
    return std::make_unique<std::size_t>(i);
  });
  std::atomic<std::size_t> wrong{0};
  std::thread follower([&] {
    // Both loops add to the same counter, and the comparison binds before the conditional, so a
    // wrong result adds 1.
    for (std::size_t i = 0; i < kJobs; ++i) wrong += *ahead.Wait(i) != i ? 1 : 0;
  });
  for (std::size_t i = 0; i < kJobs; ++i) wrong += *ahead.Wait(i) != i ? 1 : 0;
  // The follower uses ahead, wrong and runs by reference, so it must end before they are checked
  // or destroyed.
  follower.join();
  EXPECT_EQ(wrong.load(), 0u);
  for (std::size_t i = 0; i < kJobs; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
}

TEST(RunAhead, JobsNotStartedWhenItEndsAreSkipped) {
  std::atomic<int> ran{0};
  {
    RunAhead<int> ahead(1000, 1, [&](std::size_t) {
      ++ran;
      std::this_thread::sleep_for(5ms);
      return 0;
    });
    (void)ahead.Wait(0);
  }
  // With one job at a time and 5 ms each, few have begun when the first result lets the scope end;
  // 100 leaves room for slow machines.
  EXPECT_LT(ran.load(), 100);
}

}  // namespace
}  // namespace tt::base
