#include "base/run_ahead.hpp"

#include <system_error>
#include <utility>

#include "base/bounded_pool.hpp"

namespace tt::base {

AheadRunner::AheadRunner(std::size_t count, std::size_t limit, std::function<void(std::size_t)> job)
    : job_(std::move(job)), states_(count, State::waiting) {
  if (count == 0) return;
  try {
    runner_ = std::thread([this, count, limit] {
      // RunBounded hands out indices in order, so jobs start in order.
      RunBounded(count, limit, [this](std::size_t i) {
        {
          std::lock_guard lock(mutex_);
          if (stopping_) return;
          states_[i] = State::running;
        }
        job_(i);
        {
          std::lock_guard lock(mutex_);
          states_[i] = State::done;
        }
        finished_.notify_all();
      });
    });
  } catch (const std::system_error&) {
    // Without a thread the waits do the work.
  }
}

AheadRunner::~AheadRunner() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (runner_.joinable()) runner_.join();
}

void AheadRunner::Wait(std::size_t i) {
  std::unique_lock lock(mutex_);
  if (!runner_.joinable() && states_[i] == State::waiting) {
    // No thread: the first to wait runs it, the others wait for that.
    states_[i] = State::running;
    lock.unlock();
    job_(i);
    lock.lock();
    states_[i] = State::done;
    lock.unlock();
    finished_.notify_all();
    return;
  }
  finished_.wait(lock, [&] { return states_[i] == State::done; });
}

}  // namespace tt::base
