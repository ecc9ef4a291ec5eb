#include "update/download_ahead.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include "platform/progress.hpp"
#include "platform/progress_line.hpp"

namespace tt::update {

struct DownloadAhead::Job {
  Update update;
  DownloadMeter meter;
  bool started = false;                          // guarded by mutex_
  std::optional<Result<FetchedRelease>> result;  // guarded by mutex_
};

DownloadAhead::DownloadAhead(const Services& services, std::size_t limit)
    : services_(services), limit_(std::max<std::size_t>(limit, 1)) {}

DownloadAhead::~DownloadAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  changed_.notify_all();
  // First: it may still start workers until it sees stopping_.
  if (follower_.joinable()) follower_.join();
  for (std::thread& t : workers_) t.join();
}

void DownloadAhead::Start(std::size_t key, const Update& u) {
  std::lock_guard lock(mutex_);
  startLocked(key, u);
}

void DownloadAhead::Follow(UpdateFeed& feed, std::size_t from) {
  std::lock_guard lock(mutex_);
  if (stopping_ || following_ || follower_.joinable() || from >= feed.Count()) return;
  try {
    follower_ = std::thread([this, &feed, from] { follow(feed, from); });
    following_ = from;
  } catch (const std::system_error&) {
    // Nothing is fetched ahead: Take downloads each in its turn.
  }
}

void DownloadAhead::follow(UpdateFeed& feed, std::size_t from) {
  for (std::size_t i = from; i < feed.Count(); ++i) {
    const Update* u = feed.UpdateAt(i);
    // After a signal the walk stops at its next step: nothing new for it.
    if (stopping_ || platform::InterruptExitStatus() != 0) break;
    {
      std::lock_guard lock(mutex_);
      if (u != nullptr) startLocked(i, *u);
      following_ = i + 1;
    }
    changed_.notify_all();
  }
  {
    std::lock_guard lock(mutex_);
    following_.reset();
  }
  changed_.notify_all();
}

void DownloadAhead::startLocked(std::size_t key, const Update& u) {
  if (stopping_ || jobs_.contains(key)) return;
  if (!guard_) guard_.emplace();
  auto job = std::make_unique<Job>();
  job->update = u;
  queue_.push_back(job.get());
  jobs_.emplace(key, std::move(job));
  // A worker per transfer in flight, up to the limit.
  if (workers_.size() < limit_ && workers_.size() < jobs_.size()) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Those running do the work; with none, Take does.
    }
  }
  changed_.notify_all();
}

void DownloadAhead::work() {
  for (;;) {
    Job* job = nullptr;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = queue_.front();
      queue_.pop_front();
      job->started = true;
    }
    Result<FetchedRelease> fetched = Fetch(services_, job->update, {.meter = &job->meter, .stop = &stopping_});
    {
      std::lock_guard lock(mutex_);
      job->result = std::move(fetched);
    }
    changed_.notify_all();
  }
}

Result<FetchedRelease> DownloadAhead::Take(std::size_t key, const Update& u) {
  std::unique_lock lock(mutex_);
  // A key the follower has yet to reach is started by it first; the walk is
  // there, so the feed knows it already.
  changed_.wait(lock, [&] { return !following_ || *following_ > key; });
  auto it = jobs_.find(key);
  if (it == jobs_.end()) {
    lock.unlock();
    return Fetch(services_, u);
  }
  Job& job = *it->second;
  if (!job.started) {
    std::erase(queue_, &job);
    if (workers_.empty()) {
      // No worker could be started: the walk downloads.
      lock.unlock();
      Result<FetchedRelease> fetched = Fetch(services_, job.update);
      lock.lock();
      jobs_.erase(key);
      return fetched;
    }
    // The walk waits for this one: it goes next.
    queue_.push_front(&job);
  }
  if (!job.result) {
    lock.unlock();
    {
      // Only the download the walk waits for has a line; it is gone before
      // the caller prints the outcome.
      platform::ProgressTask progress(
          [&](double) {
            return platform::DownloadLine(job.update.Filename, job.meter.Received(), job.meter.Declared(),
                                          job.meter.Seconds());
          },
          platform::kProgressDelay);
      lock.lock();
      changed_.wait(lock, [&] { return job.result.has_value(); });
      lock.unlock();
    }
    lock.lock();
  }
  Result<FetchedRelease> fetched = std::move(*job.result);
  jobs_.erase(it);
  return fetched;
}

}  // namespace tt::update
