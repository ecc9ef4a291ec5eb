/*
 * Reads files through one owned descriptor, refusing links and non-regular files on request. Open
 * first closes whatever was held, and must succeed before the reads and queries make sense.
 * ReadAll loops over Read until it returns 0, and ReadWholeFile chains Open and ReadAll for a
 * single path. A negative fd_ means nothing is open; the moves, Open and the destructor rely on
 * that to close each descriptor once.
 */
#include "platform/input_file.hpp"

#include <cerrno>
#include <chrono>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/errno_text.hpp"
#include "platform/file_descriptor.hpp"
#include "platform/ownership.hpp"
#include "platform/paths.hpp"

namespace tt::platform {

namespace fs = std::filesystem;

const Error ErrNotRegularFile("not a regular file");
const Error ErrSymbolicLink("is a symbolic link");

// The source gives up its descriptor; otherwise both destructors would close the same number,
// which may by then belong to another file.
InputFile::InputFile(InputFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) CloseFd(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

InputFile::~InputFile() {
  if (fd_ >= 0) CloseFd(fd_);
}

Status InputFile::Open(const std::string& path, const OpenOptions& options) {
  // Reopening is allowed. fd_ is reset at once, so an early failure return below can't leave a
  // closed descriptor for the destructor to close again.
  if (fd_ >= 0) CloseFd(fd_);
  fd_ = -1;
  path_ = path;
#ifdef _WIN32
  if (!options.FollowLinks) {
    // The handle of the entry itself, so what is checked is what is read.
    const HANDLE h = ::CreateFileW(ToPath(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      return Fail("open " + path + ": " + std::system_category().message(static_cast<int>(::GetLastError())));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(h, &info) != 0;
    // Tested before the folder check, so a link to a folder is reported as a link.
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      ::CloseHandle(h);
      return FailWrap(path + ": ", ErrSymbolicLink);
    }
    // An entry whose attributes can't be read is refused even without RegularOnly, since it can't
    // be shown not to be a link.
    if (!known || (options.RegularOnly && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
      ::CloseHandle(h);
      return FailWrap(path + ": ", ErrNotRegularFile);
    }
    // On success the descriptor owns the handle, and closing it closes both. On failure the handle
    // is still ours to close.
    fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd_ < 0) {
      ::CloseHandle(h);
      return Fail("open " + path + ": " + ErrnoText(errno));
    }
    return {};
  }
  if (options.RegularOnly) {
    std::error_code ec;
    const fs::file_status st = fs::status(ToPath(path), ec);
    if (!ec && !fs::is_regular_file(st)) return FailWrap(path + ": ", ErrNotRegularFile);
  }
  fd_ = OpenFd(path, O_RDONLY, 0);
  if (fd_ < 0) return Fail("open " + path + ": " + ErrnoText(errno));
#else
  int flags = O_RDONLY;
  if (!options.FollowLinks) flags |= O_NOFOLLOW;
  // Without blocking: opening a FIFO to read would wait for a writer.
  if (options.RegularOnly) flags |= O_NONBLOCK;
  fd_ = OpenFd(path, flags, 0);
  // O_NOFOLLOW makes opening a link fail with ELOOP, which gets its own error here so that callers
  // can tell it from other failures.
  if (fd_ < 0 && errno == ELOOP && !options.FollowLinks) return FailWrap(path + ": ", ErrSymbolicLink);
  if (fd_ < 0) return Fail("open " + path + ": " + ErrnoText(errno));
  struct stat st {};
  // The type is checked on the open descriptor, not the path, so the file tested is the one later
  // read even if the path is replaced in between.
  if (options.RegularOnly && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
    CloseFd(fd_);
    fd_ = -1;
    return FailWrap(path + ": ", ErrNotRegularFile);
  }
#endif
  return {};
}

// May return fewer bytes than asked before the end, so callers must loop until 0. A size of 0
// would look like the end of the file.
Result<std::size_t> InputFile::Read(char* buf, std::size_t size) {
  for (;;) {
    long long n = ReadFd(fd_, buf, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return Fail("read " + path_ + ": " + ErrnoText(errno));
  }
}

Result<std::string> InputFile::ReadAll(std::size_t maxSize, std::size_t spare) {
  std::string out;
  // The size is only a hint for reserving: if it can't be had or exceeds maxSize, reading goes on
  // and the loop below enforces the cap.
  if (Result<std::uint64_t> size = Size(); size && *size <= maxSize) {
    out.reserve(static_cast<std::size_t>(*size) + spare);
  }
  char buf[65536];
  for (;;) {
    const std::size_t n = TT_TRY(Read(buf, sizeof buf));
    if (n == 0) return out;
    // out.size() never exceeds maxSize, so this can't wrap, whereas out.size() + n could overflow
    // the default limit. With maxSize 100000, a first read of 65536 leaves room for 34464; exactly
    // maxSize bytes still pass.
    if (n > maxSize - out.size()) {
      return Fail("read " + path_ + ": larger than " + std::to_string(maxSize) + " bytes");
    }
    out.append(buf, n);
  }
}

Result<fs::file_time_type> InputFile::ModifiedAt() const {
#ifdef _WIN32
  std::error_code ec;
  fs::file_time_type t = fs::last_write_time(ToPath(path_), ec);
  if (ec) return Fail("stat " + path_ + ": " + ec.message());
  return t;
#else
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Fail("stat " + path_ + ": " + ErrnoText(errno));
  const auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  // file_clock may count from another epoch than the system clock, so the Unix time is converted,
  // not reinterpreted.
  return std::chrono::file_clock::from_sys(
      std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::duration_cast<std::chrono::nanoseconds>(since)));
#endif
}

Result<std::uint64_t> InputFile::Size() const {
#ifdef _WIN32
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(ToPath(path_), ec);
  if (ec) return Fail("stat " + path_ + ": " + ec.message());
  return static_cast<std::uint64_t>(size);
#else
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Fail("stat " + path_ + ": " + ErrnoText(errno));
  return static_cast<std::uint64_t>(st.st_size);
#endif
}

std::optional<std::string> InputFile::WhyNotOwn() const { return WhyNotOwnFile(fd_); }

Result<std::string> ReadWholeFile(const std::string& path, std::size_t maxSize, const InputFile::OpenOptions& options) {
  InputFile file;
  // An Open error is returned as it is; on every path out, the destructor closes the file.
  TT_TRY(file.Open(path, options));
  return file.ReadAll(maxSize);
}

}  // namespace tt::platform
