#pragma once
// One run at a time in a folder: an exclusive advisory lock on a lock file of
// the program's own inside it (flock on POSIX, LockFileEx on Windows). The
// system drops the lock when the process ends however it ends, so a lock file
// a killed run left behind never blocks the next run, which takes it over.
// The holder deletes the file while it still holds the lock, and a run that
// got the lock of a file no longer under that name tries again, so a folder
// is left as it was and two runs never hold two different files. The file
// holds the process id of the holder, for the message of a refused run.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tt::platform {

// The lock file's name inside the folder. Neither a folder nor a ".zip", so
// discovery passes over it, and the game loads no mod from it.
inline constexpr std::string_view kFolderLockFileName = ".tanglethorne-lock";

// "in use by another Tanglethorne": the folder's lock is held by another
// process. Acquire's error wraps it: "<folder>: in use by another Tanglethorne".
extern const Error ErrFolderInUse;

class FolderLock {
 public:
  // Takes the lock of `folder` without waiting (beyond a moment, so that a
  // doctor looking at the lock is never taken for a run). A folder that does
  // not exist, or that this user can't write and holds no lock file yet,
  // gives a lock that holds nothing: nothing in it can be changed by this
  // user; so does a file system that has no locks. A lock file that is not a regular file (a link, a FIFO) is not
  // used: "lock <file>: not a regular file".
  static Result<FolderLock> Acquire(const std::string& folder);

  // Whether another process holds the lock of `folder` now, looked at
  // without taking it; the holder's process id when it wrote one. This
  // process's own locks do not count.
  struct Holder {
    std::optional<long long> pid;
  };
  static std::optional<Holder> HeldByAnother(const std::string& folder);

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  // False for the lock of a folder that could not be locked (see Acquire).
  bool Holds() const { return handle_ != kNone; }
  const std::string& Folder() const { return folder_; }

 private:
  static constexpr std::intptr_t kNone = -1;
  explicit FolderLock(std::string folder, std::intptr_t handle = kNone, bool owned = false)
      : folder_(std::move(folder)), handle_(handle), owned_(owned) {}
  void release();

  std::string folder_;
  std::intptr_t handle_ = kNone;  // a file descriptor, or a HANDLE on Windows
  bool owned_ = false;            // opened for writing: deleted on release
};

}  // namespace tt::platform
