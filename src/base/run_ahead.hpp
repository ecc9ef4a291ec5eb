#pragma once
// Numbered jobs run in the background ahead of callers that need their
// results one by one, in order: a caller waits only for the job it is at.
//
//   base::RunAhead<Found> lookups(n, 10, [&](std::size_t i) { return Look(i); });
//   for (std::size_t i = 0; i < n; ++i) use(lookups.Wait(i));

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tt::base {

// What RunAhead does, without the results: which jobs ran, and on which
// thread.
class AheadRunner {
 public:
  // Calls job(i) for every i in [0, count) on a thread of its own, at most
  // `limit` at once (0 counts as 1), started in order. When no thread can be
  // started, Wait(i) runs job(i) itself.
  AheadRunner(std::size_t count, std::size_t limit, std::function<void(std::size_t)> job);
  // Skips the jobs not yet started and waits for the running ones.
  ~AheadRunner();
  AheadRunner(const AheadRunner&) = delete;
  AheadRunner& operator=(const AheadRunner&) = delete;

  // Blocks until job(i) has returned; what it wrote is then visible here.
  // Any thread, any number of times.
  void Wait(std::size_t i);

 private:
  enum class State : char { waiting, running, done };

  std::function<void(std::size_t)> job_;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::vector<State> states_;  // guarded by mutex_
  bool stopping_ = false;      // guarded by mutex_
  std::thread runner_;
};

template <class T>
class RunAhead {
 public:
  // job(i) gives the result of i; see AheadRunner for where it runs.
  RunAhead(std::size_t count, std::size_t limit, std::function<T(std::size_t)> job)
      : job_(std::move(job)), results_(count), runner_(count, limit, [this](std::size_t i) {
          results_[i].emplace(job_(i));
        }) {}

  std::size_t Count() const { return results_.size(); }

  // Blocks until job(i) has returned, and gives what it returned. Any
  // thread, any number of times; the result lives as long as this.
  const T& Wait(std::size_t i) {
    runner_.Wait(i);
    return *results_[i];
  }

 private:
  std::function<T(std::size_t)> job_;
  std::vector<std::optional<T>> results_;  // each written once, by its job
  AheadRunner runner_;                     // last: its threads use the rest
};

}  // namespace tt::base
