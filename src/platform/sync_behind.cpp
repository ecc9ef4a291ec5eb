#include "platform/sync_behind.hpp"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tt::platform {

namespace {

#ifndef _WIN32
// 0, or the errno of a flush that failed; file systems that can't sync pass.
int flushData(int fd) {
  for (;;) {
#ifdef __linux__
    // Size and blocks go with the data; the file's times can wait for the
    // sync at the end.
    if (::fdatasync(fd) == 0) return 0;
#else
    if (::fsync(fd) == 0) return 0;
#endif
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == ENOTSUP) return 0;
    return errno;
  }
}
#endif

}  // namespace

void SyncBehind::Written(std::uint64_t total) {
#ifdef _WIN32
  (void)total;
#else
#ifdef __linux__
  // Only queued, not waited for: a failure here shows in the flushes.
  if (total - queued_ >= kWriteBackStep) {
    (void)::sync_file_range(fd_, static_cast<off_t>(queued_), static_cast<off_t>(total - queued_),
                            SYNC_FILE_RANGE_WRITE);
    queued_ = total;
  }
#endif
  if (no_thread_ || total - requested_ < flushStep_) return;
  requested_ = total;
  {
    std::lock_guard lock(mutex_);
    pending_ = true;  // a flush already running takes it on when done
  }
  if (started_) {
    wake_.notify_one();
    return;
  }
  try {
    thread_ = std::thread([this] { run(); });
    started_ = true;
  } catch (const std::system_error&) {
    no_thread_ = true;  // the sync at the end does it all
  }
#endif
}

int SyncBehind::Stop() {
  // Asked again (a second Seal): the failure still stands.
  if (!started_) return error_;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  started_ = false;
  return error_;
}

void SyncBehind::run() {
#ifndef _WIN32
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_ || stopping_; });
    // A flush asked for is made even when stopping, so that Stop reports
    // on every one; what was never asked for is the sync at the end's.
    if (!pending_) return;
    pending_ = false;
    lock.unlock();
    const int err = flushData(fd_);
    lock.lock();
    if (err != 0 && error_ == 0) error_ = err;
  }
#endif
}

}  // namespace tt::platform
