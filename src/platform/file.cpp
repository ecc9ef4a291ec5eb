/*
 * Reads, writes, flushes and replaces files through small descriptor wrappers that hide what
 * differs between Windows and POSIX. InputFile owns one read descriptor, with -1 for none.
 * AtomicFile goes from Open through Write and Seal to Commit: the bytes gather in a hidden file
 * beside the target, which is closed and then renamed onto it. Its temp_ names the file the
 * destructor still has to remove and is empty when there is none. HiddenPrefix and RandomSuffix
 * build the hidden names that WorkingNameTag and IsTemporaryFileName recognise.
 */
#include "platform/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "platform/ownership.hpp"
#include "platform/paths.hpp"
#include "platform/sync_behind.hpp"

namespace tt::platform {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
int openFile(const std::string& path, int flags, int mode) {
  // Binary mode keeps the C runtime from translating line ends, which would change the bytes and
  // their count.
  return ::_wopen(ToPath(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
}
long long readFd(int fd, char* buf, std::size_t n) { return ::_read(fd, buf, static_cast<unsigned>(n)); }
long long writeFd(int fd, const char* buf, std::size_t n) {
  // _write takes a 32-bit count, so a request of 4 GiB would be cut to 0. Capped at 1 GiB it
  // becomes a short write, which the callers' loops carry on from.
  return ::_write(fd, buf, static_cast<unsigned>(n < (1u << 30) ? n : (1u << 30)));
}
int closeFd(int fd) { return ::_close(fd); }
int syncFd(int fd) { return ::_commit(fd); }
// _wopen knows only the owner's write bit.
int nativeMode(int mode) { return _S_IREAD | ((mode & 0200) != 0 ? _S_IWRITE : 0); }
#else
// O_CLOEXEC keeps the descriptor out of programs this process starts.
int openFile(const std::string& path, int flags, int mode) { return ::open(path.c_str(), flags | O_CLOEXEC, mode); }
long long readFd(int fd, char* buf, std::size_t n) { return ::read(fd, buf, n); }
long long writeFd(int fd, const char* buf, std::size_t n) { return ::write(fd, buf, n); }
int closeFd(int fd) { return ::close(fd); }
int syncFd(int fd) { return ::fsync(fd); }
int nativeMode(int mode) { return mode; }
#endif

// Judges single bytes, so those of a multi-byte UTF-8 character pass here; whether they form valid
// text is a separate check.
bool isFileNameByte(unsigned char c) {
  if (c == '\0' || c == '/') return false;
#ifdef _WIN32
  if (c < 32) return false;
  switch (c) {
    case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return false;
    default:
      break;
  }
#endif
  return true;
}

#ifdef _WIN32
// "con.json", "NUL .json", "com1.json" and friends name devices, not files.
// Windows ignores case, everything from the first dot, and trailing blanks.
bool isDeviceName(std::string_view name) {
  // "NUL .json" is cut to "NUL " at the dot, then to "NUL" by dropping the blank.
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = base::AsciiUpper(c);
  static constexpr const char* kReserved[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* r : kReserved) {
    if (stem == r) return true;
  }
  if (!stem.starts_with("COM") && !stem.starts_with("LPT")) return false;
  // What follows the three letters must be exactly one digit: "COM1" is a device, while "COM" and
  // "COM10" are ordinary names.
  std::string_view digit = std::string_view(stem).substr(3);
  // 0-9, and the superscripts 1, 2, 3 in UTF-8.
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
         digit == "\xC2\xB3";
}
#endif

// fsync, where a file system that can't sync (nor lose what it holds) passes.
int syncOrPass(int fd) {
  // On -1, errno still holds the reason, so callers must read it before they make another call.
  for (;;) {
    if (syncFd(fd) == 0) return 0;
#ifndef _WIN32
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == ENOTSUP) return 0;
#endif
    return -1;
  }
}

}  // namespace

std::string ErrnoText(int err) { return std::generic_category().message(err); }

const Error ErrNoSpace(ErrnoText(ENOSPC));

Error ErrnoError(std::string prefix, int err) {
  if (err == ENOSPC) return Error::Wrap(std::move(prefix), ErrNoSpace);
  return Error(std::move(prefix) + ErrnoText(err));
}

Error CodeError(std::string prefix, const std::error_code& ec) {
  // Comparing with the errc condition goes through the category's own mapping, so a code from
  // another category can match as well.
  bool full = ec == std::errc::no_space_on_device;
#ifdef _WIN32
  full = full || (ec.category() == std::system_category() &&
                  (ec.value() == ERROR_DISK_FULL || ec.value() == ERROR_HANDLE_DISK_FULL));
#endif
  if (full) return Error::Wrap(std::move(prefix), ErrNoSpace);
  return Error(std::move(prefix) + ec.message());
}

const Error ErrNotRegularFile("not a regular file");
const Error ErrSymbolicLink("is a symbolic link");

// Works from the top down: the missing parents are made by recursion with the default mode, and
// only the last level gets `mode`. An error from a parent is passed on as it is, so it names the
// level that failed.
Status MakeDirs(const std::string& dir, int mode) {
  if (dir.empty()) return {};
  fs::path p = ToPath(dir);
  std::error_code ec;
  if (fs::is_directory(p, ec)) return {};
  fs::path parent = p.parent_path();
  // A root is its own parent on some systems, and a relative name such as "a" has an empty one;
  // either ends the recursion.
  if (!parent.empty() && parent != p) TT_TRY(MakeDirs(FromPath(parent)));
#ifdef _WIN32
  (void)mode;
  if (fs::create_directory(p, ec)) return {};
  if (ec) return Fail("mkdir " + dir + ": " + ec.message());
  if (fs::is_directory(p, ec)) return {};
  return Fail("mkdir " + dir + ": " + ErrnoText(ENOTDIR));
#else
  if (::mkdir(p.c_str(), static_cast<mode_t>(mode)) == 0) return {};
  int err = errno;
  if (err == EEXIST) {
    if (fs::is_directory(p, ec)) return {};  // made meanwhile by someone else
    // The name is taken by something that isn't a folder, which "File exists" would not make
    // clear.
    err = ENOTDIR;
  }
  return Fail("mkdir " + dir + ": " + ErrnoText(err));
#endif
}

Status SyncFile(const std::string& path) {
#ifdef _WIN32
  // _commit needs write access, even though nothing is written here.
  const int fd = openFile(path, _O_RDWR, 0);
#else
  const int fd = openFile(path, O_RDONLY, 0);
#endif
  if (fd < 0) return Fail("sync " + path + ": " + ErrnoText(errno));
  const int rc = syncOrPass(fd);
  // Saved because closing may overwrite errno.
  const int err = errno;
  closeFd(fd);
  if (rc != 0) return Fail("sync " + path + ": " + ErrnoText(err));
  return {};
}

Status SyncFolder(const std::string& folder) {
#ifdef _WIN32
  (void)folder;
  return {};
#else
  // The parent path of a bare file name is empty and means the current folder; Commit passes it on
  // in that form.
  const int fd = openFile(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return Fail("sync " + folder + ": " + ErrnoText(errno));
  const int rc = syncOrPass(fd);
  const int err = errno;
  closeFd(fd);
  if (rc != 0) return Fail("sync " + folder + ": " + ErrnoText(err));
  return {};
#endif
}

// With the tag "part" the room is 255 - 9 - 4 = 242 bytes, and a full name is 1 + 242 + 1 + 4 + 1
// + 6 = 255. A tag that leaves no room gives an empty stem.
std::string HiddenPrefix(std::string_view name, std::string_view tag) {
  // Room for the two dots, "-" and the six-character suffix.
  const std::size_t room = tag.size() + 9 < 255 ? 255 - 9 - tag.size() : 0;
  std::string stem(name);
  if (stem.size() > room) {
    // stem[cut] is the first byte to be dropped. While it is a continuation byte the cut would
    // split a character, so it moves back to the lead byte, which is then dropped too. A two-byte
    // character at 241 and 242 moves the cut from 242 to 241.
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  return "." + stem + "." + std::string(tag) + "-";
}

std::string RandomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // One generator for each thread, so that no lock is needed.
  thread_local std::mt19937 gen{std::random_device{}()};
  // Both ends are included: 0 to 35 covers the 36 characters and leaves out the terminating NUL of
  // kChars.
  std::uniform_int_distribution<int> pick(0, 35);
  std::string suffix(6, 'x');
  for (char& c : suffix) c = kChars[pick(gen)];
  return suffix;
}

Status RemoveTree(const std::string& path) {
  std::error_code ec;
  // A symbolic link is removed as a link; what it leads to stays.
  fs::remove_all(ToPath(path), ec);
  if (ec) return Fail("remove " + path + ": " + ec.message());
  return {};
}

bool IsPortableFileName(std::string_view name) {
  // These two name the folder itself and its parent, and the empty name is refused here so that
  // back() below has a byte to look at.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (!isFileNameByte(static_cast<unsigned char>(c))) return false;
  }
#ifdef _WIN32
  if (isDeviceName(name)) return false;
  if (!base::IsValidUtf8(name)) return false;
  if (name.back() == '.' || name.back() == ' ') return false;
#endif
  return true;
}

// The checks run on lstat's answer, so a link is judged as a link and not by the folder it leads
// to.
std::optional<std::string> WhyNotPrivateFolder(const std::string& dir) {
#ifdef _WIN32
  (void)dir;
  return std::nullopt;
#else
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    // An empty string is still a reason: callers must test whether there is a value, not whether
    // the text is empty.
    return std::string();
  }
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "is not a folder";
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  // Mode 0755 passes; 0775 fails on the group's write bit.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "can be written by other users";
  return std::nullopt;
#endif
}

bool IsSpecialFile(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  // Asked of the system, which also knows where /dev/stdout leads.
  struct stat st {};
  // A path that can't be examined, such as a missing one, counts as not special.
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
#endif
}

Status WriteInto(const std::string& path, std::string_view content) {
  // Neither creates nor truncates: a missing path is an error, and a regular file longer than
  // `content` would keep its tail.
  const int fd = openFile(path, O_WRONLY, 0);
  if (fd < 0) return Fail("open " + path + ": " + ErrnoText(errno));
  while (!content.empty()) {
    const long long n = writeFd(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      closeFd(fd);
      return Fail("write " + path + ": " + ErrnoText(err));
    }
    // A write may take only part of the data; the rest goes in the next round.
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some file systems report a failed write only at close, so this result counts as well.
  if (closeFd(fd) != 0) return Fail("write " + path + ": " + ErrnoText(errno));
  return {};
}

// The source gives up its descriptor, so that only one of the two destructors closes it.
InputFile::InputFile(InputFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  // Without this check a self-move would close the descriptor it is about to keep.
  if (this != &other) {
    if (fd_ >= 0) closeFd(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

InputFile::~InputFile() {
  if (fd_ >= 0) closeFd(fd_);
}

// Closes a file opened earlier before anything else, so a failed Open leaves the object with no
// file rather than the old one.
Status InputFile::Open(const std::string& path, const OpenOptions& options) {
  if (fd_ >= 0) closeFd(fd_);
  fd_ = -1;
  path_ = path;
#ifdef _WIN32
  if (!options.follow_links) {
    // The handle of the entry itself, so what is checked is what is read.
    const HANDLE h = ::CreateFileW(ToPath(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      return Fail("open " + path + ": " + std::system_category().message(static_cast<int>(::GetLastError())));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(h, &info) != 0;
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      ::CloseHandle(h);
      return FailWrap(path + ": ", ErrSymbolicLink);
    }
    if (!known || (options.regular_only && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
      ::CloseHandle(h);
      return FailWrap(path + ": ", ErrNotRegularFile);
    }
    // On success the descriptor owns the handle, and closing fd_ closes both. Only on failure must
    // the handle be closed separately.
    fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd_ < 0) {
      ::CloseHandle(h);
      return Fail("open " + path + ": " + ErrnoText(errno));
    }
    return {};
  }
  if (options.regular_only) {
    std::error_code ec;
    const fs::file_status st = fs::status(ToPath(path), ec);
    if (!ec && !fs::is_regular_file(st)) return FailWrap(path + ": ", ErrNotRegularFile);
  }
  fd_ = openFile(path, O_RDONLY, 0);
  if (fd_ < 0) return Fail("open " + path + ": " + ErrnoText(errno));
#else
  int flags = O_RDONLY;
  if (!options.follow_links) flags |= O_NOFOLLOW;
  // Without blocking: opening a FIFO to read would wait for a writer.
  if (options.regular_only) flags |= O_NONBLOCK;
  fd_ = openFile(path, flags, 0);
  // O_NOFOLLOW makes a link in the last element fail with ELOOP; links among the folders before it
  // are still followed. When links are allowed, ELOOP means too many of them and keeps the
  // system's own text.
  if (fd_ < 0 && errno == ELOOP && !options.follow_links) return FailWrap(path + ": ", ErrSymbolicLink);
  if (fd_ < 0) return Fail("open " + path + ": " + ErrnoText(errno));
  struct stat st {};
  // Asks the open descriptor, not the path, so the file checked is the one that will be read even
  // if the name is given to another meanwhile.
  if (options.regular_only && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
    closeFd(fd_);
    fd_ = -1;
    return FailWrap(path + ": ", ErrNotRegularFile);
  }
#endif
  return {};
}

Result<std::size_t> InputFile::Read(char* buf, std::size_t size) {
  for (;;) {
    long long n = readFd(fd_, buf, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return Fail("read " + path_ + ": " + ErrnoText(errno));
  }
}

Result<std::string> InputFile::ReadAll(std::size_t maxSize, std::size_t spare) {
  std::string out;
  // The size is only a hint for the reservation. Where it is unknown or above the limit the loop
  // still reads, and the limit is enforced there.
  if (Result<std::uint64_t> size = Size(); size && *size <= maxSize) {
    out.reserve(static_cast<std::size_t>(*size) + spare);
  }
  char buf[65536];
  for (;;) {
    const std::size_t n = TT_TRY(Read(buf, sizeof buf));
    if (n == 0) return out;
    // Written as a subtraction because out.size() + n could overflow at the default limit;
    // out.size() never exceeds maxSize, so this can't wrap. With a limit of 100000 and 65536 bytes
    // held, 34464 more fit and 34465 fail.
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
  // The file clock may count from another epoch than the system clock, so the time is converted
  // and not just relabelled.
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
  TT_TRY(file.Open(path, options));
  return file.ReadAll(maxSize);
}

AtomicFile::AtomicFile() = default;

AtomicFile::~AtomicFile() {
  // Closed first, since Windows won't delete a file that is still open this way.
  close();
  if (!temp_.empty()) {
    std::error_code ec;
    fs::remove(ToPath(temp_), ec);
  }
}

// An error about the target speaks only of writing it, so "close" and "sync" become "write": a
// failed sync for a.json reads "write a.json: ...". Otherwise the real step and the temporary path
// are given, and a rename names both paths.
std::string AtomicFile::faultPrefix(std::string_view op) const {
  if (options_.errors_name_target) {
    const std::string_view shown = (op == "close" || op == "sync") ? std::string_view("write") : op;
    const std::string& named = shown_target_.empty() ? target_ : shown_target_;
    return std::string(shown) + " " + named + ": ";
  }
  if (op == "rename") return "rename " + temp_ + " " + target_ + ": ";
  return std::string(op) + " " + temp_ + ": ";
}

Error AtomicFile::fault(std::string_view op, const std::string& reason) const {
  return Error(faultPrefix(op) + reason);
}

// Unlike the overload that takes text, this one keeps a full drive recognisable as ErrNoSpace.
Error AtomicFile::fault(std::string_view op, int err) const { return ErrnoError(faultPrefix(op), err); }

// For the tag "tmp", ".a.tmp-x1y2z3" has its marker at 2, and the 11 bytes from there are the
// marker's 5 plus 6. A marker at 1 or before would leave no stem. Which characters form the suffix
// isn't checked here, as it is in WorkingNameTag.
bool IsTemporaryFileName(std::string_view name, std::string_view tag) {
  const std::string marker = "." + std::string(tag) + "-";
  const std::size_t at = name.rfind(marker);
  return name.size() > 1 && name[0] == '.' && at != std::string_view::npos && at > 1 &&
         name.size() - at == marker.size() + 6;
}

std::optional<std::string> WhyNotFollowLinks(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return std::nullopt;
#else
  std::error_code ec;
  // Made absolute without resolving links, which the walk below has to see.
  const fs::path whole = fs::absolute(ToPath(path), ec);
  if (ec) return std::nullopt;
  // Walked element by element as the kernel walks it, links replaced by
  // where they lead.
  const fs::path rest = whole.relative_path();
  std::vector<fs::path> todo(rest.begin(), rest.end());
  // Reversed to serve as a stack: the next element to visit is at the back.
  std::reverse(todo.begin(), todo.end());
  fs::path at = whole.root_path();
  for (int links = 0; !todo.empty();) {
    const fs::path part = todo.back();
    todo.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // `at` has had its links resolved already, so dropping its last element gives the real
      // parent, as it does for the kernel.
      at = at.parent_path();
      continue;
    }
    const fs::path next = at / part;
    struct stat link {};
    if (::lstat(next.c_str(), &link) != 0) return std::nullopt;  // nothing further to follow
    if (!S_ISLNK(link.st_mode)) {
      at = next;
      continue;
    }
    struct stat folder {};
    // In a root-owned folder with mode 1777, a link made by user 1001 is refused for user 1000,
    // while one made by root or by user 1000 passes.
    if (::stat(at.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0 &&
        link.st_uid != ::geteuid() && link.st_uid != folder.st_uid)
      return FromPath(next) + " is a link another user made in the shared folder " + FromPath(at);
    if (++links > 40) return std::nullopt;  // the open itself fails on the loop
    const fs::path to = fs::read_symlink(next, ec);
    if (ec) return std::nullopt;
    const fs::path more = to.relative_path();
    std::vector<fs::path> parts(more.begin(), more.end());
    // The target's elements go on top of what is left, last one first. With "z" still to do, a
    // link to "x/y" makes the order x, y, z. A relative target goes on from the folder that holds
    // the link, an absolute one from its root.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.push_back(*it);
    if (to.is_absolute()) at = to.root_path();
  }
  return std::nullopt;
#endif
}

std::optional<std::string_view> WorkingNameTag(std::string_view name) {
  constexpr std::size_t kSuffix = 6;
  if (name.size() < 2 || name[0] != '.') return std::nullopt;
  for (std::string_view tag : kWorkingTags) {
    // ".<stem>.<tag>-" and the suffix, with a stem of at least one byte.
    if (name.size() < tag.size() + kSuffix + 4) continue;
    // Counted from the end, so dots in the stem don't matter. ".m.part-abc123" has 14 bytes, the
    // least for this tag, and its second dot is at 14 - 6 - 4 - 2 = 2.
    const std::size_t at = name.size() - kSuffix - tag.size() - 2;
    if (name[at] != '.' || name.substr(at + 1, tag.size()) != tag || name[at + 1 + tag.size()] != '-') continue;
    const bool suffix = std::ranges::all_of(name.substr(name.size() - kSuffix), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    // The view returned points into kWorkingTags, not into `name`, so it stays valid after `name`
    // is gone.
    if (suffix) return tag;
  }
  return std::nullopt;
}

Status AtomicFile::Open(const std::string& target, const Options& options) {
  target_ = target;
  options_ = options;
  const fs::path target_path = ToPath(target);
  const std::string folder = FromPath(target_path.parent_path());
  const std::string prefix = HiddenPrefix(FromPath(target_path.filename()), options.tag);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = JoinPath(folder, prefix + RandomSuffix());
    // O_EXCL makes creation fail when the name exists, so a file of another run is never written
    // into; the loop then tries a new suffix.
    fd_ = openFile(path, O_WRONLY | O_CREAT | O_EXCL, nativeMode(options.mode));
    if (fd_ >= 0) {
      temp_ = path;
      if (options.sync) behind_ = std::make_unique<SyncBehind>(fd_);
      return {};
    }
    if (errno != EEXIST) {
      // Set just so that the error can name the path, and cleared again because the destructor
      // would otherwise remove a file this object didn't make.
      temp_ = path;
      Error e = fault("open", errno);
      temp_.clear();
      return Fail(e);
    }
  }
  temp_ = JoinPath(folder, prefix + "*");
  Error e = fault("open", "no free name");
  temp_.clear();
  return Fail(e);
}

// After a failure the temporary file may hold part of `data`, so the caller must give up the
// object and not go on to Commit.
Status AtomicFile::Write(std::string_view data) {
  while (!data.empty()) {
    const long long n = writeFd(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(fault("write", errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    written_ += static_cast<std::uint64_t>(n);
  }
  // Given the total so far, not the size of this piece.
  if (behind_) behind_->Written(written_);
  return {};
}

bool AtomicFile::close() {
  behind_.reset();  // its thread may be flushing fd_
  if (fd_ < 0) return true;
  const int rc = closeFd(fd_);
  // Forgotten even when closing failed: the number may soon belong to another file, which a second
  // close would hit.
  fd_ = -1;
  return rc == 0;
}

Status AtomicFile::Seal() {
  // Already sealed: this lets Commit follow an explicit Seal.
  if (fd_ < 0) return {};
  // Stopped before the last sync and its result kept: an error that an earlier flush has met may
  // not be reported again by the sync here.
  const int behind = behind_ ? behind_->Stop() : 0;
  if (options_.sync && syncOrPass(fd_) != 0) return Fail(fault("sync", errno));
  if (behind != 0) return Fail(fault("sync", behind));
  if (!close()) return Fail(fault("close", errno));
  return {};
}

Status AtomicFile::Commit() {
  TT_TRY(Seal());
  std::error_code ec;
  // Both names are in one folder, so the rename stays within a drive and needs no copy. If it
  // fails, temp_ is still set and the destructor clears up.
  fs::rename(ToPath(temp_), ToPath(target_), ec);
  if (ec) return Fail(fault("rename", ec.message()));
  temp_.clear();
  // The file has its name: a failed folder sync can't be undone any more.
  if (options_.sync) (void)SyncFolder(FromPath(ToPath(target_).parent_path()));
  return {};
}

}  // namespace tt::platform
