/*
 * Counts free bytes under a mutex; Take sleeps until Give has returned enough.
 */
#include "base/byte_budget.hpp"

#include <algorithm>

namespace tt::base {

std::size_t ByteBudget::Take(std::size_t n) {
  n = std::min(n, capacity_);
  std::unique_lock lock(mu_);
  freed_.wait(lock, [&] { return free_ >= n; });
  free_ -= n;
  return n;
}

bool ByteBudget::TryTake(std::size_t n) {
  std::lock_guard lock(mu_);
  if (free_ < n) return false;
  free_ -= n;
  return true;
}

void ByteBudget::Give(std::size_t n) {
  if (n == 0) return;
  {
    std::lock_guard lock(mu_);
    free_ += n;
  }
  // Waiters want different amounts, so waking just one could pick one still short.
  freed_.notify_all();
}

}  // namespace tt::base
