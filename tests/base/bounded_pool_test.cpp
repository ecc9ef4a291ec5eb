/*
 * Runs numbered jobs through RunBounded and checks from shared counters that each index ran once
 * and that the overlap stayed within the limit.
 */
#include "base/bounded_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace tt::base {
namespace {

TEST(BoundedPool, RunsEveryJobOnceAndNeverMoreThanTheLimitAtOnce) {
  for (std::size_t limit : {1u, 3u, 128u}) {
    std::vector<int> hits(500, 0);
    std::atomic<int> running{0}, peak{0};
    RunBounded(hits.size(), limit, [&](std::size_t i) {
      int now = ++running;
      // A failed exchange reloads p, so the loop ends once peak is at least now, whichever thread
      // raised it.
      for (int p = peak.load(); now > p && !peak.compare_exchange_weak(p, now);) {
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      hits[i]++;
      --running;
    });
    for (int h : hits) ASSERT_EQ(h, 1);
    EXPECT_LE(peak.load(), static_cast<int>(limit));
    EXPECT_GE(peak.load(), 1);
  }
}

TEST(BoundedPool, NoJobsReturnsAtOnce) {
  RunBounded(0, 10, [](std::size_t) { FAIL(); });
}

}  // namespace
}  // namespace tt::base
