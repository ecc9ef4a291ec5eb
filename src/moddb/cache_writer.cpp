/*
 * Writes cache files on background threads, started on demand up to a limit; when that many jobs
 * are under way, Write does the job itself before returning. The queue, the counter and the stop
 * flag are shared under mutex_, and changed_ wakes both the workers and Wait.
 */
#include "moddb/cache_writer.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "moddb/page_cache.hpp"

namespace tt::moddb {

CacheWriter::CacheWriter(std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {}

CacheWriter::~CacheWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // The workers empty the queue before they end.
  for (std::thread& t : workers_) t.join();
}

void CacheWriter::Write(std::string cacheDir, std::string path, std::string body) {
  {
    std::lock_guard lock(mutex_);
    if (underWay_ < limit_ && !stopping_) {
      // A thread is added only when the jobs under way would occupy those there: with 2 workers
      // and 1 job, 2 <= 1 is false and none starts.
      if (workers_.size() < limit_ && workers_.size() <= underWay_) {
        try {
          workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
          // Those running do the work; with none, the caller does.
        }
      }
      if (!workers_.empty()) {
        queue_.push_back(Job{std::move(cacheDir), std::move(path), std::move(body)});
        ++underWay_;
        changed_.notify_all();
        return;
      }
    }
  }
  (void)WriteCache(cacheDir, path, body);
}

void CacheWriter::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    // Unlocked during the file write, so other threads can queue jobs meanwhile.
    lock.unlock();
    (void)WriteCache(job.cacheDir, job.path, job.body);
    lock.lock();
    --underWay_;
    changed_.notify_all();
  }
}

void CacheWriter::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return underWay_ == 0; });
}

}  // namespace tt::moddb
