#include "base/run_ahead.hpp"

#include <system_error>
#include <utility>

#include "base/bounded_pool.hpp"

namespace tt::base {

RunAhead::RunAhead(std::size_t count, std::size_t limit, std::function<void(std::size_t)> job)
    : job_(std::move(job)), done_(count, 0) {
  if (count == 0) return;
  try {
    runner_ = std::thread([this, count, limit] {
      // RunBounded hands out indices in order, so jobs start in order.
      RunBounded(count, limit, [this](std::size_t i) {
        {
          std::lock_guard lock(mutex_);
          if (stopping_) {
            done_[i] = 1;
            return;
          }
        }
        job_(i);
        {
          std::lock_guard lock(mutex_);
          done_[i] = 1;
        }
        finished_.notify_all();
      });
    });
  } catch (const std::system_error&) {
    // Without a thread the waits do the work.
  }
}

RunAhead::~RunAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (runner_.joinable()) runner_.join();
}

void RunAhead::Wait(std::size_t i) {
  if (!runner_.joinable()) {
    std::unique_lock lock(mutex_);
    if (done_[i] != 0) return;
    done_[i] = 1;
    lock.unlock();
    job_(i);
    return;
  }
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return done_[i] != 0; });
}

}  // namespace tt::base
