/*
 * Copies a file's bytes and mode into a file that must not exist yet. Small wrappers give both
 * platforms the same calls, and CopyFileBytes uses them in a read loop with a write loop inside.
 * Once the new file is created, a failure closes it and tries to delete it, so that no partial
 * copy stays behind.
 */
#include "platform/copy_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "platform/file.hpp"
#include "platform/paths.hpp"

namespace tt::platform {

namespace {

#ifdef _WIN32
int openRead(const std::string& path) { return ::_wopen(ToPath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }
int openNew(const std::string& path, int mode) {
  // Only the owner's write bit counts here: 0644 gives a writable file, 0444 a read-only one.
  const int bits = _S_IREAD | ((mode & 0200) != 0 ? _S_IWRITE : 0);
  return ::_wopen(ToPath(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, bits);
}
int modeOf(int fd) {
  struct _stat64 st {};
  return ::_fstat64(fd, &st) == 0 ? (st.st_mode & _S_IWRITE ? 0666 : 0444) : -1;
}
long long readFd(int fd, char* buf, std::size_t n) { return ::_read(fd, buf, static_cast<unsigned>(n)); }
long long writeFd(int fd, const char* buf, std::size_t n) { return ::_write(fd, buf, static_cast<unsigned>(n)); }
int closeFd(int fd) { return ::_close(fd); }
int keepMode(int, int) { return 0; }
#else
// With O_NOFOLLOW a symbolic link as the last part of the path fails to open instead of being
// followed.
int openRead(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); }
int openNew(const std::string& path, int mode) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
}
int modeOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    // fstat succeeded, so errno has to be set by hand for the caller to report.
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(st.st_mode & 07777);
}
long long readFd(int fd, char* buf, std::size_t n) { return ::read(fd, buf, n); }
long long writeFd(int fd, const char* buf, std::size_t n) { return ::write(fd, buf, n); }
int closeFd(int fd) { return ::close(fd); }
// The umask took bits the original has.
int keepMode(int fd, int mode) { return ::fchmod(fd, static_cast<mode_t>(mode)); }
#endif

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) closeFd(fd);
  }
};

}  // namespace

Status CopyFileBytes(const std::string& from, const std::string& to) {
  Fd in{openRead(from)};
  if (in.fd < 0) return Fail(ErrnoError("", errno));
  const int mode = modeOf(in.fd);
  if (mode < 0) return Fail(ErrnoError("", errno));
  Fd out{openNew(to, mode)};
  // Nothing is deleted here: with O_EXCL the path may hold a file that was there before.
  if (out.fd < 0) return Fail(ErrnoError("", errno));
  // err is taken by value, so the close and the removal can't change the error that is reported.
  auto fail = [&](int err) {
    if (out.fd >= 0) closeFd(out.fd);
    out.fd = -1;
    std::error_code ec;
    std::filesystem::remove(ToPath(to), ec);
    return Fail(ErrnoError("", err));
  };
  constexpr std::size_t kChunk = 256 * 1024;
  const auto buf = std::make_unique<char[]>(kChunk);
  for (;;) {
    const long long got = readFd(in.fd, buf.get(), kChunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (got == 0) break;
    const char* p = buf.get();
    std::size_t left = static_cast<std::size_t>(got);
    while (left > 0) {
      const long long put = writeFd(out.fd, p, left);
      if (put < 0) {
        if (errno == EINTR) continue;
        return fail(errno);
      }
      p += put;
      left -= static_cast<std::size_t>(put);
    }
  }
  // A 0664 source under umask 022 is created as 0644; this brings back 0664.
  if (keepMode(out.fd, mode) != 0) return fail(errno);
  const int fd = out.fd;
  // Given up before closing, so that neither fail nor the destructor closes the descriptor a
  // second time.
  out.fd = -1;
  if (closeFd(fd) != 0) return fail(errno);
  return {};
}

}  // namespace tt::platform
