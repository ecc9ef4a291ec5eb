/*
 * Pushes file contents and folder entries out of the system's caches, by descriptor or by path.
 * SyncFile and SyncFolder open the path, hand the descriptor to SyncFd and close it whatever came
 * of the flush, so SyncFd alone decides which flush failures count. StartWriteBack merely asks for
 * writing to begin and drops the answer, so a caller still needs SyncFd before relying on the
 * bytes.
 */
#include "platform/durable.hpp"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "platform/paths.hpp"

namespace tt::platform {

namespace {

std::string ErrnoText(int err) { return std::generic_category().message(err); }

}  // namespace

Status SyncFd(int fd, const std::string& path) {
#ifdef _WIN32
  if (::_commit(fd) != 0) return Fail("sync " + path + ": " + ErrnoText(errno));
#else
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // Some file systems (and pipes) can't sync; they can't lose it either.
    if (errno == EINVAL || errno == ENOTSUP) break;
    return Fail("sync " + path + ": " + ErrnoText(errno));
  }
#endif
  return {};
}

void StartWriteBack(int fd, uint64_t offset, uint64_t length) {
#ifdef __linux__
  (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)offset;
  (void)length;
#endif
}

Status SyncFile(const std::string& path) {
#ifdef _WIN32
  // Opened for writing though nothing is written: _commit fails on a descriptor without write
  // access.
  const int fd = ::_wopen(ToPath(path).c_str(), _O_RDWR | _O_BINARY);
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
  if (fd < 0) return Fail("sync " + path + ": " + ErrnoText(errno));
  Status synced = SyncFd(fd, path);
#ifdef _WIN32
  ::_close(fd);
#else
  ::close(fd);
#endif
  return synced;
}

Status SyncFolder(const std::string& folder) {
#ifdef _WIN32
  (void)folder;
  return {};
#else
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail("sync " + folder + ": " + ErrnoText(errno));
  Status synced = SyncFd(fd, folder);
  ::close(fd);
  return synced;
#endif
}

}  // namespace tt::platform
