#pragma once
// Syncing a large file while it is still being written. A flush to the disk
// costs about as much as the data written since the one before, so a sync
// that only comes after the last byte makes the writer wait for all of it.
// Here the write-back of each few MiB is started as they are written, and a
// thread of its own flushes the file a step behind the writer: the writer
// never waits for the disk, and the sync at the end finds little left to
// do. On Windows nothing happens early (its C runtime would hold the
// writer's calls while another thread flushed the same file): the sync at
// the end does it all, as before.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tt::platform {

class SyncBehind {
 public:
  static constexpr std::uint64_t kWriteBackStep = 8u << 20;
  static constexpr std::uint64_t kFlushStep = 16u << 20;

  // `fd` must stay open until Stop has returned. A file that never grows
  // past `flushStep` bytes gets no thread.
  explicit SyncBehind(int fd, std::uint64_t flushStep = kFlushStep) : fd_(fd), flushStep_(flushStep) {}
  SyncBehind(const SyncBehind&) = delete;
  SyncBehind& operator=(const SyncBehind&) = delete;
  // A destructor can't report: callers that care call Stop() first.
  ~SyncBehind() { (void)Stop(); }

  // The file now holds `total` bytes.
  void Written(std::uint64_t total);
  // Waits for the flushes asked for and ends the thread. Returns the errno
  // of the first that failed, else 0, on every call: the caller's own sync
  // at the end may not hear of that failure again.
  int Stop();

 private:
  void run();

  int fd_;
  std::uint64_t flushStep_;
  // Writer side.
  std::uint64_t queued_ = 0;     // bytes whose write-back was started
  std::uint64_t requested_ = 0;  // the size at the last flush asked for
  bool started_ = false;
  bool no_thread_ = false;
  // Shared with the thread.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool stopping_ = false;
  int error_ = 0;
  std::thread thread_;
};

}  // namespace tt::platform
