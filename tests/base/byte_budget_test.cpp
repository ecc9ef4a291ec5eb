/*
 * Sends 60 jobs through RunBounded, each taking a ByteBudget share, and tracks how many bytes are
 * held at once. Afterwards TryTake shows that the whole budget came back.
 */
#include "base/byte_budget.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/bounded_pool.hpp"

namespace tt::base {
namespace {

TEST(ByteBudget, HoldersNeverTakeMoreThanTheBudgetAndOversizedSharesStillRun) {
  ByteBudget budget(100);
  std::atomic<int> held{0}, peak{0};
  // 40 of 100 lets two at once; 500 is taken as the whole budget, alone.
  RunBounded(60, 16, [&](std::size_t i) {
    const int want = i % 10 == 0 ? 500 : 40;
    ByteBudget::Held share(&budget, static_cast<std::size_t>(want));
    // Counted after the share is taken and uncounted before its destructor returns it, so held
    // stays within what the budget handed out.
    int now = held += want > 100 ? 100 : want;
    for (int p = peak.load(); now > p && !peak.compare_exchange_weak(p, now);) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    held -= want > 100 ? 100 : want;
  });
  EXPECT_LE(peak.load(), 100);
  EXPECT_GE(peak.load(), 80) << "shares that fit together were taken one after another";

  EXPECT_TRUE(budget.TryTake(100));  // everything was given back
  EXPECT_FALSE(budget.TryTake(1));
  budget.Give(100);
}

}  // namespace
}  // namespace tt::base
