/*
 * Formats, writes and reads mod lists as lines of text. A write goes to a temporary file beside
 * the target, which is synced and then renamed over it, so a failure before the rename leaves the
 * old list whole; outside Windows, devices and pipes are written directly. Reading pulls chunks
 * from a ByteSource into the reader's buffer, from which Next cuts one piece per call.
 */
#include "mod/mod_list.hpp"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/durable.hpp"
#include "platform/paths.hpp"

namespace tt::mod {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

Error PathError(std::string_view op, const std::string& path, const std::string& reason) {
  return Error(std::string(op) + " " + path + ": " + reason);
}

// Binary mode keeps Windows from translating line endings; O_CLOEXEC keeps the descriptor from
// leaking into programs started by exec.
int OpenFile(const std::string& path, int flags, int mode) {
#ifdef _WIN32
  return ::_wopen(platform::ToPath(path).c_str(), flags | _O_BINARY, mode);
#else
  return ::open(path.c_str(), flags | O_CLOEXEC, mode);
#endif
}

#ifdef _WIN32
long long ReadFd(int fd, char* buf, std::size_t n) { return ::_read(fd, buf, static_cast<unsigned>(n)); }
long long WriteFd(int fd, const char* buf, std::size_t n) { return ::_write(fd, buf, static_cast<unsigned>(n)); }
int CloseFd(int fd) { return ::_close(fd); }
int SyncFd(int fd) { return ::_commit(fd); }
#else
long long ReadFd(int fd, char* buf, std::size_t n) { return ::read(fd, buf, n); }
long long WriteFd(int fd, const char* buf, std::size_t n) { return ::write(fd, buf, n); }
int CloseFd(int fd) { return ::close(fd); }
int SyncFd(int fd) { return ::fsync(fd); }
#endif

// Owns the descriptor and closes it at the end, hence no copies: a second one would close it
// again.
class FileSource final : public ByteSource {
 public:
  FileSource(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~FileSource() override { CloseFd(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  Result<std::size_t> Read(char* buf, std::size_t size) override {
    for (;;) {
      long long n = ReadFd(fd_, buf, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      // EINTR means a signal came before any data, so the read is simply repeated.
      if (errno != EINTR) return Fail(PathError("read", path_, ErrnoText(errno)));
    }
  }

 private:
  int fd_;
  std::string path_;
};

std::string RandomSuffix() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  // Mixing in a counter times an odd constant keeps suffixes different within a process even if
  // random_device repeats itself.
  unsigned v = rd() ^ (counter.fetch_add(1) * 0x9e3779b9u);
  char out[9];
  // Fills the eight digits from the right: 0x1a gives "0000001a".
  for (int i = 7; i >= 0; --i, v >>= 4) out[i] = "0123456789abcdef"[v & 0xf];
  out[8] = '\0';
  return out;
}

// A write may take fewer bytes than asked, so it repeats with the rest. The error holds only the
// reason; callers add the operation and the path.
Status WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    long long n = WriteFd(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(ErrnoText(errno));
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

// Puts line feeds between entries, not after the last; no entries give an empty text.
std::string FormatModList(const std::vector<std::string>& entries) {
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += '\n';
    out += entries[i];
  }
  return out;
}

namespace {

namespace fs = std::filesystem;

// Where `path` leads once every link in its last part is followed; a link
// that leads nowhere gives the path it names.
fs::path FollowLinks(fs::path p) {
  std::error_code ec;
  // The hop limit ends a circle of links, which would otherwise loop for ever.
  for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
    fs::path to = fs::read_symlink(p, ec);
    if (ec) break;
    // A relative link counts from the folder that holds it, not from the working directory.
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return p;
}

#ifndef _WIN32
// A device, FIFO or terminal is written as it is: there is nothing to
// replace, and the reader on the other side wants the bytes.
Status WriteStraight(const fs::path& target, const std::string& path, std::string_view content) {
  int fd = OpenFile(target.string(), O_WRONLY, 0);
  if (fd < 0) return Fail(PathError("open", path, ErrnoText(errno)));
  Status written = WriteAll(fd, content);
  // Closed before either result is judged, so a failed write doesn't leak the descriptor.
  int closed = CloseFd(fd);
  if (!written) return Fail(PathError("write", path, written.error().Text()));
  if (closed != 0) return Fail(PathError("write", path, ErrnoText(errno)));
  return {};
}
#endif

}  // namespace

Status WriteModListFile(const std::string& path, std::string_view content) {
  // A link (a list kept elsewhere) stays a link: the file it leads to is
  // replaced, beside itself.
  fs::path target = platform::ToPath(path);
  std::error_code ec;
#ifndef _WIN32
  // Asked of the system, which also knows where /dev/stdout leads.
  if (struct stat st {}; ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    return WriteStraight(target, path, content);
  }
#endif
  if (fs::is_symlink(target, ec)) {
    // canonical fails when the link's target doesn't exist; FollowLinks then finds the path it
    // names, and the list is created there.
    fs::path real = fs::canonical(target, ec);
    target = ec ? FollowLinks(target) : real;
  }
  fs::path dir = target.parent_path();
  // The temporary file sits beside the target so the rename stays within one
  // file system; the leading dot keeps it out of casual listings.
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = platform::FromPath(dir / platform::ToPath("." + platform::FromPath(target.filename()) + ".tmp-" + RandomSuffix()));
    // O_EXCL refuses a name already in use, so no existing file is overwritten.
    fd = OpenFile(tmp, O_WRONLY | O_CREAT | O_EXCL, 0644);
    // Only a taken name is worth another try; other errors would come back with any suffix.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Fail(PathError("open", path, ErrnoText(errno)));

  // The descriptor must be closed before this runs, as Windows may refuse to remove an open file.
  auto abandon = [&](std::string_view op, const std::string& reason) {
    std::error_code ec;
    fs::remove(platform::ToPath(tmp), ec);
    return Fail(PathError(op, path, reason));
  };
  if (auto written = WriteAll(fd, content); !written) {
    CloseFd(fd);
    return abandon("write", written.error().Text());
  }
  // Synced before the rename, so that after a crash the target name doesn't lead to a half-written
  // list.
  if (SyncFd(fd) != 0) {
    // Saved first, because closing may change errno.
    int err = errno;
    CloseFd(fd);
    return abandon("write", ErrnoText(err));
  }
  if (CloseFd(fd) != 0) return abandon("write", ErrnoText(errno));

  fs::rename(platform::ToPath(tmp), target, ec);
  if (ec) return abandon("rename", ec.message());
  (void)platform::SyncFolder(platform::FromPath(dir.empty() ? fs::path(".") : dir));
  return {};
}

Result<std::unique_ptr<ByteSource>> OpenModListFile(const std::string& path) {
  int fd = OpenFile(path, O_RDONLY, 0);
  if (fd < 0) return Fail(PathError("open", path, ErrnoText(errno)));
  return std::make_unique<FileSource>(fd, path);
}

// Tries to make `want` bytes available. Success can still mean fewer when the input has ended, so
// callers check Available() afterwards.
Status ModListReader::Fill(std::size_t want) {
  if (Available() >= want || eof_) return {};
  // Drops bytes already handed out, so the buffer doesn't grow with the whole input.
  buf_.erase(0, pos_);
  pos_ = 0;
  constexpr std::size_t kChunk = 64 * 1024;
  while (buf_.size() < want && !eof_) {
    std::size_t old = buf_.size();
    buf_.resize(old + kChunk);
    auto n = source_.Read(buf_.data() + old, kChunk);
    if (!n) {
      // Takes back the unfilled chunk, whose zero bytes would otherwise pass for input; eof_ stops
      // further reads after the error.
      buf_.resize(old);
      eof_ = true;
      return Fail(n.error());
    }
    buf_.resize(old + *n);
    // Only a read of zero bytes means the end; a short one just goes round again.
    if (*n == 0) eof_ = true;
  }
  return {};
}

// Gives the next line without its LF or CRLF, and nullopt at the end. An empty line gives an empty
// string, and a last line without an ending is still returned.
Result<std::optional<std::string>> ModListReader::Next() {
  std::string piece;
  for (;;) {
    TT_TRY(Fill(1));
    if (Available() == 0) {
      if (piece.empty()) return std::nullopt;
      return piece;
    }
    char c = buf_[pos_];
    if (c == '\n') {
      pos_ += 1;
      return piece;
    }
    if (c == '\r') {
      // A CR counts as an ending only when an LF follows it.
      TT_TRY(Fill(2));
      // A CR before any other byte, or at the very end, is kept as content.
      if (Available() >= 2 && buf_[pos_ + 1] == '\n') {
        pos_ += 2;
        return piece;
      }
    }
    // Tested after the endings, so a line of exactly kMaxLine bytes takes its ending along and
    // leaves no empty piece behind. A longer line comes back in several pieces.
    if (piece.size() == kMaxLine) return piece;
    piece += c;
    pos_ += 1;
  }
}

}  // namespace tt::mod
