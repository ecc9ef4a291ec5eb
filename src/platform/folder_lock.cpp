/*
 * Locks a folder through a lock file inside it, and tells whether another process holds such a
 * lock. Acquire opens the file, locks it without blocking, makes sure it was not deleted
 * meanwhile, writes the process id and returns a FolderLock that owns the handle. The list in
 * heldHere, guarded by heldMutex, names the files this process has locked: Acquire adds to it,
 * release takes away, and HeldByAnother asks it before trying a shared lock. Release must delete
 * the file before it closes the handle.
 */
#include "platform/folder_lock.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/file.hpp"
#include "platform/interrupt.hpp"
#include "platform/paths.hpp"

#ifdef _WIN32
#include "platform/native_io.hpp"
#endif

namespace tt::platform {

const Error ErrFolderInUse("in use by another Tanglethorne");

namespace {

// A doctor looks at a lock by taking it shared for an instant; a run that
// meets it then tries again a few times before it gives up.
constexpr int kAttempts = 6;
// The sixth busy answer gives up, so there are five pauses: about 100 ms in all.
constexpr std::chrono::milliseconds kPause{20};

std::string lockPath(const std::string& folder) { return JoinPath(folder, kFolderLockFileName); }

// Which file a handle is open on, so that this process knows its own locks
// whatever the pid in them says.
struct FileIdentity {
  // The device and inode on POSIX, the volume serial number and file index on Windows. Both are
  // compared, since an inode number is unique only within its device.
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

std::mutex heldMutex;
std::vector<FileIdentity>& heldHere() {
  // Built on the first call, so it is ready even for a lock taken during static initialization.
  // Callers hold heldMutex for as long as they use the reference.
  static std::vector<FileIdentity> held;
  return held;
}

bool isHeldHere(const FileIdentity& id) {
  std::lock_guard lock(heldMutex);
  return std::ranges::find(heldHere(), id) != heldHere().end();
}

// Reads the leading digits and ignores the rest: "4711\n" gives 4711, while "", "abc" and "0" give
// nothing.
std::optional<long long> parsePid(const std::string& text) {
  long long pid = 0;
  std::size_t digits = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Eighteen digits always fit in a long long, so the multiplication below can't overflow.
    if (++digits > 18) return std::nullopt;
    pid = pid * 10 + (c - '0');
  }
  if (digits == 0 || pid == 0) return std::nullopt;
  return pid;
}

#ifdef _WIN32

using Native = HANDLE;
Native toNative(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
std::intptr_t fromNative(Native h) { return reinterpret_cast<std::intptr_t>(h); }

std::string lastErrorText(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

// Past any pid text: LockFileEx locks keep others from reading the bytes
// they cover.
OVERLAPPED lockRange() {
  OVERLAPPED ov{};
  ov.Offset = 0;
  // The high half of the offset, so the locked byte lies at 2^32, 4 GiB in; Windows allows a lock
  // past the end of a file. Acquire and HeldByAnother must use the same range, or they would not
  // see each other.
  ov.OffsetHigh = 1;
  return ov;
}

// Reads at most 31 bytes from offset 0. A failed read gives "", which parsePid turns into no pid.
std::string readPidText(Native h) {
  char buf[32] = {};
  DWORD got = 0;
  OVERLAPPED at{};
  if (!ReadFile(h, buf, sizeof buf - 1, &got, &at)) return {};
  return std::string(buf, got);
}

long long ownPid() { return static_cast<long long>(GetCurrentProcessId()); }

std::optional<FileIdentity> identityOf(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
  // Joins the two 32-bit halves: high 1 and low 5 give 4294967301.
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

#else

using Native = int;
Native toNative(std::intptr_t h) { return static_cast<int>(h); }
std::intptr_t fromNative(Native h) { return h; }

std::string readPidText(int fd) {
  char buf[32] = {};
  // pread starts at offset 0 wherever the file position is.
  const ssize_t got = ::pread(fd, buf, sizeof buf - 1, 0);
  if (got <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(got));
}

long long ownPid() { return static_cast<long long>(::getpid()); }

std::optional<FileIdentity> identityOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool isRegular(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

#endif

}  // namespace

Result<FolderLock> FolderLock::Acquire(const std::string& folder) {
  const std::string path = lockPath(folder);
  const std::string pidText = std::to_string(ownPid()) + "\n";
  // Busy answers are waited out kAttempts times; a file deleted under us by
  // the run before is simply opened again.
  int busy = 0;
  // Rounds that don't count as busy, such as those for a deleted file, still end after 100.
  for (int round = 0; round < 100; ++round) {
#ifdef _WIN32
    const auto open = [&](DWORD access, DWORD disposition) {
      return CreateFileW(ToPath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    // Becomes owned_: a file that could only be opened for reading gets no pid and is not deleted
    // on release.
    bool writable = true;
    HANDLE h = open(GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
      writable = false;
      h = open(GENERIC_READ, OPEN_EXISTING);
    }
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      const DWORD attributes = GetFileAttributesW(ToPath(path).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Fail("lock " + path + ": " + ErrNotRegularFile.Text());
      // Also a file the run before is deleting: wait for it to go.
      if (!writable && (code == ERROR_ACCESS_DENIED || code == ERROR_FILE_NOT_FOUND) && ++busy < kAttempts) {
        std::this_thread::sleep_for(kPause);
        continue;
      }
      // The folder is missing, or its lock file can't be made or opened by this user: the call
      // succeeds with a lock whose Holds() is false.
      if (code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND || code == ERROR_ACCESS_DENIED)
        return FolderLock(folder);
      return Fail("lock " + path + ": " + lastErrorText(code));
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
      CloseHandle(h);
      return Fail("lock " + path + ": " + ErrNotRegularFile.Text());
    }
    OVERLAPPED ov = lockRange();
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
      const DWORD code = GetLastError();
      CloseHandle(h);
      if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) return Fail("lock " + path + ": " + lastErrorText(code));
      if (++busy == kAttempts) return FailWrap(folder + ": ", ErrFolderInUse);
      std::this_thread::sleep_for(kPause);
      continue;
    }
    // The holder before may have deleted the file between our open and our lock. Its name is about
    // to go, so a lock on it would not stop a run that makes a new file.
    FILE_STANDARD_INFO info{};
    if (GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info) && info.DeletePending) {
      CloseHandle(h);
      continue;
    }
    if (writable) {
      // Only a hint for a refused run's message: a failure here changes nothing.
      OVERLAPPED at{};
      DWORD put = 0;
      // Written first, then cut to length: "12\n" over "98765\n" leaves "12\n65\n" for a moment,
      // and parsePid still reads 12 as it stops at the newline.
      if (WriteFile(h, pidText.data(), static_cast<DWORD>(pidText.size()), &put, &at)) {
        LARGE_INTEGER end{};
        end.QuadPart = static_cast<LONGLONG>(put);
        if (SetFilePointerEx(h, end, nullptr, FILE_BEGIN)) SetEndOfFile(h);
      }
    }
    if (writable) DeleteOnInterruptExit(path);
    // Lets HeldByAnother tell our own lock from a stranger's. If the identity can't be read the
    // lock still stands, only unlisted.
    if (auto id = identityOf(h)) {
      std::lock_guard lock(heldMutex);
      heldHere().push_back(*id);
    }
    return FolderLock(folder, fromNative(h), writable);
#else
    bool writable = true;
    // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps a FIFO from stalling the open.
    // O_CLOEXEC matters for the lock: a started program that inherited the descriptor would keep
    // it held after we exit.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      writable = false;
      fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) {
      const int err = errno;
      // ENOENT can also come from the second open, when the folder is not writable and has no lock
      // file yet.
      if (err == ENOENT || err == ENOTDIR || err == EACCES || err == EROFS || err == EPERM) return FolderLock(folder);
      return Fail("lock " + path + ": " + (err == ELOOP || err == EISDIR ? ErrNotRegularFile.Text() : ErrnoText(err)));
    }
    if (!isRegular(fd)) {
      ::close(fd);
      return Fail("lock " + path + ": " + ErrNotRegularFile.Text());
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      // Interrupted by a signal: starts over with a new open, without counting as busy.
      if (err == EINTR) continue;
      // A file system without locks: runs there are not kept apart.
      if (err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS) return FolderLock(folder);
      if (err != EWOULDBLOCK) return Fail("lock " + path + ": " + ErrnoText(err));
      if (++busy == kAttempts) return FailWrap(folder + ": ", ErrFolderInUse);
      std::this_thread::sleep_for(kPause);
      continue;
    }
    // The holder before may have unlinked the file between our open and our flock. If we hold
    // inode 10 while the name now means inode 12, or nothing, another run could lock the new file,
    // so both device and inode must match.
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
      ::close(fd);
      continue;
    }
    // Emptied before writing, so a shorter pid leaves no tail of a longer one.
    if (writable) {
      // Only a hint for a refused run's message: a failure here changes nothing.
      if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pidText.data(), pidText.size(), 0);
    }
    if (writable) DeleteOnInterruptExit(path);
    if (auto id = identityOf(fd)) {
      std::lock_guard lock(heldMutex);
      heldHere().push_back(*id);
    }
    return FolderLock(folder, fromNative(fd), writable);
#endif
  }
  return FailWrap(folder + ": ", ErrFolderInUse);
}

// Opens without creating, so a look never leaves a lock file behind. A missing or irregular file,
// or one of our own locks, gives nullopt before any lock is tried.
std::optional<FolderLock::Holder> FolderLock::HeldByAnother(const std::string& folder) {
  const std::string path = lockPath(folder);
#ifdef _WIN32
  HANDLE h = CreateFileW(ToPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return std::nullopt;
  }
  // Must come before the lock try: a second handle clashes with our own exclusive lock even within
  // one process.
  if (auto id = identityOf(h); id && isHeldHere(*id)) {
    CloseHandle(h);
    return std::nullopt;
  }
  OVERLAPPED ov = lockRange();
  if (LockFileEx(h, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
    // Unlocked by hand, because Windows may take a while to drop a lock that is left to
    // CloseHandle.
    OVERLAPPED un = lockRange();
    UnlockFileEx(h, 0, 1, 0, &un);
    CloseHandle(h);
    return std::nullopt;
  }
  const std::optional<long long> pid = parsePid(readPidText(h));
  CloseHandle(h);
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  if (!isRegular(fd)) {
    ::close(fd);
    return std::nullopt;
  }
  // A flock belongs to one open of the file, so this new descriptor would be refused by our own
  // lock as by anyone's.
  if (auto id = identityOf(fd); id && isHeldHere(*id)) {
    ::close(fd);
    return std::nullopt;
  }
  int rc;
  // Shared, so that two processes looking at once don't take each other for a holder.
  do rc = ::flock(fd, LOCK_SH | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  // Only EWOULDBLOCK proves a holder; a file system without locks counts as not held.
  if (rc == 0 || errno != EWOULDBLOCK) {
    ::close(fd);  // closing drops the shared lock
    return std::nullopt;
  }
  const std::optional<long long> pid = parsePid(readPidText(fd));
  ::close(fd);
#endif
  // An empty pid still means held: the holder may not have written its id yet, or could not write
  // to the file.
  return Holder{pid};
}

// The source keeps its owned_, which does no harm: with handle_ at kNone its release returns at
// once.
FolderLock::FolderLock(FolderLock&& other) noexcept
    : folder_(std::move(other.folder_)), handle_(std::exchange(other.handle_, kNone)), owned_(other.owned_) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    // Before folder_ changes, since release builds the path of the file to delete from it.
    release();
    folder_ = std::move(other.folder_);
    handle_ = std::exchange(other.handle_, kNone);
    owned_ = other.owned_;
  }
  return *this;
}

FolderLock::~FolderLock() { release(); }

void FolderLock::release() {
  if (handle_ == kNone) return;
  // Needs the handle still open, so this comes before the close below.
  if (auto id = identityOf(toNative(handle_))) {
    std::lock_guard lock(heldMutex);
    auto& held = heldHere();
    if (auto at = std::ranges::find(held, *id); at != held.end()) held.erase(at);
  }
  // Deleted while still held, so that no run can lock it between; closing
  // then drops the lock.
  if (owned_) DeleteOnInterruptExit("");
#ifdef _WIN32
  // Works with our handle still open because the file was opened with FILE_SHARE_DELETE.
  if (owned_) DeleteFileW(ToPath(lockPath(folder_)).c_str());
  CloseHandle(toNative(handle_));
#else
  if (owned_) ::unlink(lockPath(folder_).c_str());
  ::close(toNative(handle_));
#endif
  handle_ = kNone;
}

}  // namespace tt::platform
