/*
 * Fetches the wanted pages from a background runner while a walk waits for them manifest by
 * manifest. The constructor fills targets_ and index_ before the thread starts, so both are read
 * without a lock; done_ changes under mutex_, and finished_ wakes the waiters to look at it again.
 */
#include "update/prefetch.hpp"

#include <system_error>
#include <utility>

#include "base/bounded_pool.hpp"
#include "update/selection.hpp"

namespace tt::update {

PagePrefetcher::PagePrefetcher(moddb::PageSource& pages, const std::vector<std::unique_ptr<installed::Manifest>>& mods,
                               const std::function<bool(const installed::Manifest&)>& wanted, std::size_t limit,
                               std::function<void(installed::Manifest&)> then)
    : pages_(pages), then_(std::move(then)) {
  for (const auto& owned : mods) {
    if (owned == nullptr || !wanted(*owned)) continue;
    index_.emplace(owned.get(), targets_.size());
    targets_.push_back(owned.get());
  }
  done_.assign(targets_.size(), 0);
  if (targets_.empty()) return;
  try {
    runner_ = std::thread([this, limit] { run(limit); });
  } catch (const std::system_error&) {
    // With no runner, done_ would stay 0 and WaitFor would block forever; an empty index_ makes it
    // return at once.
    index_.clear();
  }
}

PagePrefetcher::~PagePrefetcher() {
  stopping_ = true;
  if (runner_.joinable()) runner_.join();
}

void PagePrefetcher::run(std::size_t limit) {
  // RunBounded hands out indices in order, so fetches start in walk order.
  base::RunBounded(targets_.size(), limit, [this](std::size_t i) {
    if (!stopping_) {
      (void)FetchPage(pages_, *targets_[i]);
      if (then_) then_(*targets_[i]);
    }
    {
      std::lock_guard lock(mutex_);
      // Set even when stopping_ skipped the fetch, so that no waiter is left blocked.
      done_[i] = 1;
    }
    ++finished_count_;
    finished_.notify_all();
  });
}

void PagePrefetcher::WaitFor(const installed::Manifest& m) {
  auto it = index_.find(&m);
  if (it == index_.end()) return;
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return done_[it->second] != 0; });
}

}  // namespace tt::update
