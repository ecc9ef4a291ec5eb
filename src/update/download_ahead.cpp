#include "update/download_ahead.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include "platform/file.hpp"
#include "platform/progress.hpp"
#include "platform/progress_line.hpp"

namespace tt::update {

struct DownloadAhead::Job {
  Update update;
  DownloadMeter meter;
  std::atomic<bool> stop{false};                 // give the transfer up: its room is needed, or the end
  bool started = false;                          // guarded by mutex_
  bool busy = false;                             // a worker fetches it; guarded by mutex_
  bool again = false;                            // fetched at its turn instead; guarded by mutex_
  std::optional<Result<FetchedRelease>> result;  // guarded by mutex_
};

DownloadAhead::DownloadAhead(const Services& services, std::size_t limit)
    : services_(services), limit_(std::max<std::size_t>(limit, 1)) {}

DownloadAhead::~DownloadAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
    for (auto& [key, job] : jobs_) job->stop = true;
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
      changed_.wait(lock, [&] { return stopping_ || (!short_of_room_ && !queue_.empty()); });
      if (stopping_) return;
      job = queue_.front();
      queue_.pop_front();
      job->started = true;
      job->busy = true;
    }
    Result<FetchedRelease> fetched = Fetch(services_, job->update, {.meter = &job->meter, .stop = &job->stop});
    {
      std::lock_guard lock(mutex_);
      job->busy = false;
      // The drive is full: no more files ahead until the walk has made room,
      // and this one is fetched again at its turn.
      if (!fetched && Is(fetched.error(), platform::ErrNoSpace)) {
        job->again = true;
        short_of_room_ = true;
      }
      if (job->again) {
        // Given up: its file goes now, while the walk waits for the room.
        const Result<FetchedRelease> dropped = std::move(fetched);
      } else {
        job->result = std::move(fetched);
      }
    }
    changed_.notify_all();
  }
}

bool DownloadAhead::giveUpRoom(std::size_t key) {
  std::unique_lock lock(mutex_);
  short_of_room_ = true;
  bool freed = false;
  for (auto& [k, job] : jobs_) {
    if (k == key || job->again) continue;
    if (job->busy) {
      job->stop = true;
      job->again = true;
      freed = true;
    } else if (job->result && *job->result) {
      job->result.reset();  // deletes the waiting file
      job->again = true;
      freed = true;
    }
  }
  // The transfers given up delete their files as they end.
  changed_.wait(lock, [&] {
    return std::none_of(jobs_.begin(), jobs_.end(), [](const auto& kv) { return kv.second->busy && kv.second->again; });
  });
  return freed;
}

Result<FetchedRelease> DownloadAhead::fetchAtTurn(std::size_t key, const Update& u) {
  {
    std::lock_guard lock(mutex_);
    short_of_room_ = true;  // nothing starts ahead while this one may need the room
  }
  Result<FetchedRelease> fetched = Fetch(services_, u);
  // Files waiting ahead give up their room for the replacement in progress;
  // only when none is left does a full drive fail it.
  while (!fetched && Is(fetched.error(), platform::ErrNoSpace) && giveUpRoom(key)) fetched = Fetch(services_, u);
  return fetched;
}

Result<FetchedRelease> DownloadAhead::Take(std::size_t key, const Update& u) {
  Result<FetchedRelease> fetched = takeOrFetch(key, u);
  {
    // The replacements before the next one are done: room may be back.
    std::lock_guard lock(mutex_);
    short_of_room_ = false;
  }
  changed_.notify_all();
  return fetched;
}

Result<FetchedRelease> DownloadAhead::takeOrFetch(std::size_t key, const Update& u) {
  std::unique_lock lock(mutex_);
  // A key the follower has yet to reach is started by it first; the walk is
  // there, so the feed knows it already.
  changed_.wait(lock, [&] { return !following_ || *following_ > key; });
  auto it = jobs_.find(key);
  if (it == jobs_.end()) {
    lock.unlock();
    return fetchAtTurn(key, u);
  }
  Job& job = *it->second;
  // Not started and none to start it (no worker could be made, or the drive
  // is short of room): the walk downloads.
  const auto fetchHere = [&] {
    std::erase(queue_, &job);
    job.started = true;
    job.again = true;
  };
  if (!job.started) {
    if (workers_.empty() || short_of_room_) {
      fetchHere();
    } else {
      // The walk waits for this one: it goes next.
      std::erase(queue_, &job);
      queue_.push_front(&job);
    }
  }
  if (!job.result && !job.again) {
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
      changed_.wait(lock, [&] { return job.result || job.again || (!job.started && short_of_room_); });
      if (!job.started) fetchHere();
      lock.unlock();
    }
    lock.lock();
  }
  if (job.again) {
    const Update update = job.update;
    jobs_.erase(it);
    lock.unlock();
    return fetchAtTurn(key, update);
  }
  Result<FetchedRelease> fetched = std::move(*job.result);
  jobs_.erase(it);
  return fetched;
}

}  // namespace tt::update
