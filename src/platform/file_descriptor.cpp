/*
 * Gives opening, reading, writing, closing and syncing one set of signatures over two systems'
 * calls, and builds SyncOrPass on top of SyncFd.
 */
#include "platform/file_descriptor.hpp"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "platform/paths.hpp"

namespace tt::platform {

#ifdef _WIN32
int OpenFd(const std::string& path, int flags, int mode) {
  return ::_wopen(ToPath(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
}
long long ReadFd(int fd, char* buf, std::size_t n) { return ::_read(fd, buf, static_cast<unsigned>(n)); }
long long WriteFd(int fd, const char* buf, std::size_t n) {
  // At most 2^30 bytes go out per call, because _write returns an int; a larger n gives a short
  // count, and the caller has to write the rest.
  return ::_write(fd, buf, static_cast<unsigned>(n < (1u << 30) ? n : (1u << 30)));
}
int CloseFd(int fd) { return ::_close(fd); }
int SyncFd(int fd) { return ::_commit(fd); }
// 0644 gives _S_IREAD | _S_IWRITE, 0444 gives _S_IREAD alone.
int NativeMode(int mode) { return _S_IREAD | ((mode & 0200) != 0 ? _S_IWRITE : 0); }
#else
int OpenFd(const std::string& path, int flags, int mode) { return ::open(path.c_str(), flags | O_CLOEXEC, mode); }
long long ReadFd(int fd, char* buf, std::size_t n) { return ::read(fd, buf, n); }
long long WriteFd(int fd, const char* buf, std::size_t n) { return ::write(fd, buf, n); }
int CloseFd(int fd) { return ::close(fd); }
int SyncFd(int fd) { return ::fsync(fd); }
int NativeMode(int mode) { return mode; }
#endif

int SyncOrPass(int fd) {
  for (;;) {
    if (SyncFd(fd) == 0) return 0;
#ifndef _WIN32
    if (errno == EINTR) continue;
    // fsync answers these for a descriptor that can't be synced; other errors, such as EIO, reach
    // the caller as -1.
    if (errno == EINVAL || errno == ENOTSUP) return 0;
#endif
    return -1;
  }
}

}  // namespace tt::platform
