#pragma once
// Numbered jobs run in the background ahead of a caller that needs their
// results one by one, in order: the caller waits only for the job it is at.
//
//   base::RunAhead lookups(n, 10, [&](std::size_t i) { found[i] = Look(i); });
//   for (std::size_t i = 0; i < n; ++i) { lookups.Wait(i); use(found[i]); }

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tt::base {

class RunAhead {
 public:
  // Calls job(i) for every i in [0, count) on a thread of its own, at most
  // `limit` at once (0 counts as 1), started in order. When no thread can be
  // started, Wait(i) runs job(i) itself.
  RunAhead(std::size_t count, std::size_t limit, std::function<void(std::size_t)> job);
  // Skips the jobs not yet started and waits for the running ones.
  ~RunAhead();
  RunAhead(const RunAhead&) = delete;
  RunAhead& operator=(const RunAhead&) = delete;

  // Blocks until job(i) has returned; what it wrote is then visible here.
  void Wait(std::size_t i);

 private:
  std::function<void(std::size_t)> job_;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::vector<char> done_;  // guarded by mutex_
  bool stopping_ = false;   // guarded by mutex_
  std::thread runner_;
};

}  // namespace tt::base
