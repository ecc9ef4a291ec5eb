/*
 * Takes an exclusive lock on a lock file by trying without blocking, sleeping and trying again
 * until a deadline. Acquire opens the file, refuses what is not a regular file and hands the open
 * handle to a FileLock, which owns it from then on; the failing paths close it first. A move
 * leaves kNone behind, so a handle is closed by one owner only.
 */
#include "platform/file_lock.hpp"

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/errno_text.hpp"
#include "platform/input_file.hpp"
#include "platform/paths.hpp"

namespace tt::platform {

const Error ErrLockHeld("held by another process");

namespace {

// With a wait of 25 ms the tries fall at about 0, 10, 20 and 30 ms; the last one is past the
// deadline and gives up.
constexpr std::chrono::milliseconds kPause{10};

}  // namespace

Result<FileLock> FileLock::Acquire(const std::string& lockFile, std::chrono::milliseconds wait) {
  // A steady clock, so that setting the system time neither stretches nor cuts the wait.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  const auto fail = [&](const std::string& why) { return Fail("lock " + lockFile + ": " + why); };
#ifdef _WIN32
  const auto open = [&](DWORD access, DWORD disposition) {
    // Sharing everything lets other processes open the file while it is locked, so a rival shows
    // up at LockFileEx and not as a sharing error here.
    return CreateFileW(ToPath(lockFile).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE h = open(GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  // Locking needs no write access: a lock file left by another user still serves.
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) h = open(GENERIC_READ, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) {
    // Kept now, since GetFileAttributesW can overwrite the last error.
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(ToPath(lockFile).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return fail(ErrNotRegularFile.Text());
    return fail(std::system_category().message(static_cast<int>(code)));
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return fail(ErrNotRegularFile.Text());
  }
  for (;;) {
    // A zeroed OVERLAPPED means offset 0: the lock covers the first byte, and rivals meet only if
    // they lock that same byte.
    OVERLAPPED ov{};
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov))
      return FileLock(reinterpret_cast<std::intptr_t>(h));
    const DWORD code = GetLastError();
    if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
      CloseHandle(h);
      return fail(std::system_category().message(static_cast<int>(code)));
    }
    // Looked at after a failed try, so a wait of zero still tries once.
    if (std::chrono::steady_clock::now() >= deadline) {
      CloseHandle(h);
      return FailWrap("lock " + lockFile + ": ", ErrLockHeld);
    }
    std::this_thread::sleep_for(kPause);
  }
#else
  int fd;
  do fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  while (fd < 0 && errno == EINTR);
  // flock needs no write access: a lock file left by another user still serves.
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // No O_CREAT: this only serves a file that exists. Without O_NONBLOCK, opening a FIFO
    // read-only would hang until a writer came.
    do fd = ::open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) return fail(errno == ELOOP || errno == EISDIR ? ErrNotRegularFile.Text() : ErrnoText(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(ErrNotRegularFile.Text());
  }
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLock(fd);
    // Saved before close can change errno.
    const int err = errno;
    if (err == EINTR) continue;
    if (err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS) {
      // A file system without locks: writers there are not kept apart.
      ::close(fd);
      return FileLock(kNone);
    }
    // EWOULDBLOCK is the one answer that means another holder; other errors won't pass by waiting.
    if (err != EWOULDBLOCK) {
      ::close(fd);
      return fail(ErrnoText(err));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      return FailWrap("lock " + lockFile + ": ", ErrLockHeld);
    }
    std::this_thread::sleep_for(kPause);
  }
#endif
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // The lock held so far goes first, as its handle is about to be overwritten.
    release();
    handle_ = std::exchange(other.handle_, kNone);
  }
  return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
  if (handle_ == kNone) return;
  // Closing drops the lock.
#ifdef _WIN32
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
#else
  ::close(static_cast<int>(handle_));
#endif
  handle_ = kNone;
}

}  // namespace tt::platform
