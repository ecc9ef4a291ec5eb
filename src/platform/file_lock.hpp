#pragma once
// A short exclusive hold on a file that many processes read, change and write
// back (the run history): an advisory lock on a lock file beside it (flock
// on POSIX, LockFileEx on Windows), waited for a while. The lock file stays
// in place, so no run ever holds a file another run no longer sees; the
// system drops the lock when the process ends however it ends.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "base/error.hpp"

namespace tt::platform {

// "held by another process": the wait ran out. Acquire's error wraps it:
// "lock <file>: held by another process".
extern const Error ErrLockHeld;

class FileLock {
 public:
  // Locks `lockFile` (made when missing; one this user can only read does
  // too), waiting up to `wait` for another holder to let go. A file system without locks gives a lock that holds
  // nothing. A lock file that is not a regular file (a link, a FIFO) is not
  // used: "lock <file>: not a regular file".
  static Result<FileLock> Acquire(const std::string& lockFile, std::chrono::milliseconds wait);

  FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  bool Holds() const { return handle_ != kNone; }

 private:
  static constexpr std::intptr_t kNone = -1;
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  void release();

  std::intptr_t handle_ = kNone;  // a file descriptor, or a HANDLE on Windows
};

}  // namespace tt::platform
