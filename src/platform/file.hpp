#pragma once
// Files written and read safely, in one place: folders made with the
// program's mode, whole files replaced through a temporary file beside them,
// reads that survive signals, and the one rule for what may be a file name.
// Paths are UTF-8 text.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/error.hpp"

namespace tt::platform {

class SyncBehind;

// The system's text for an errno value ("No such file or directory").
std::string ErrnoText(int err);

// A drive with no room left: "No space left on device", on every system.
// Errors of writes, copies and syncs that ran out of room wrap it, so a
// caller that can make room tells them apart (Is).
extern const Error ErrNoSpace;
// `prefix` followed by the reason for `err` (an errno value), wrapping
// ErrNoSpace when that is the reason.
Error ErrnoError(std::string prefix, int err);
// The same for a std::error_code (on Windows also the system's "disk full").
Error CodeError(std::string prefix, const std::error_code& ec);

// Makes `dir` with `mode` and its missing parents with mode 0755 (before the
// umask). An existing folder is fine, whatever its mode. Errors read "mkdir <the level that failed>:
// <reason>"; a file in the way gives "Not a directory" ("File exists" on
// Windows).
Status MakeDirs(const std::string& dir, int mode = 0755);

// Deletes the file or folder at `path` with everything below it. A path
// that no longer exists is no error; others read "remove <path>: <reason>".
Status RemoveTree(const std::string& path);

// Flush the file at `path`, or the entries of `folder` (names made, renamed
// or removed in it), to the disk, so they survive a power cut. File systems
// that can't sync pass; Windows keeps no folder state to sync. Errors read
// "sync <path>: <reason>".
Status SyncFile(const std::string& path);
Status SyncFolder(const std::string& folder);

// Hidden working files beside a file or folder while it is written or moved
// are named ".<name>.<tag>-XXXXXX": discovery skips them, and a later start
// finds the leftovers of a run cut short by their prefix. HiddenPrefix gives
// ".<name>.<tag>-", with `name` cut at a UTF-8 character boundary so that a
// RandomSuffix (six lower-case letters and digits) fits a 255-byte name.
std::string HiddenPrefix(std::string_view name, std::string_view tag);
std::string RandomSuffix();

// Every tag the program's working names are made with: "part" (downloads),
// "copy" and "gone" (moves across drives, move_entry.hpp), "tmp" (files
// replaced whole). A new tag goes here, or discovery takes its leftovers for
// mods.
inline constexpr std::string_view kWorkingTags[] = {"part", "copy", "gone", "tmp"};

// The tag of `name` when it has the shape of one of the program's working
// names (HiddenPrefix(<any name>, <a tag of kWorkingTags>) followed by a
// RandomSuffix()), else nullopt.
std::optional<std::string_view> WorkingNameTag(std::string_view name);

// Whether `name` can be one file name inside a folder on this system, and a
// name of its own: no separator, no NUL byte; on Windows also none of the
// characters Windows refuses, no device name ("con", "NUL .json", "com1"),
// and only UTF-8 (Windows names are UTF-16), and no trailing dot or blank
// (which Windows drops).
bool IsPortableFileName(std::string_view name);

// Why `dir` is not a folder of this user's alone, or none when it is or does
// not exist. On POSIX it must be a real folder (not a link), owned by this
// user and writable by nobody else; the reason reads "is a symbolic link",
// "is not a folder", "belongs to another user" or "can be written by other
// users", and is empty when the folder could not be examined. On Windows
// none (the per-user folders are the user's own).
std::optional<std::string> WhyNotPrivateFolder(const std::string& dir);

// Why following the links on the way to `path` would do what the kernel's
// fs.protected_symlinks refuses, or none: a link in a sticky folder that
// others can write (as /tmp) is followed only when it belongs to this user or
// to the folder's owner, since anyone can plant one there. The reason reads
// "<link> is a link another user made in the shared folder <folder>".
// Always none on Windows.
std::optional<std::string> WhyNotFollowLinks(const std::string& path);

// True when `path` leads (after links) to something that is neither a
// regular file nor a folder: a device, a FIFO, a terminal. POSIX only; false
// on Windows.
bool IsSpecialFile(const std::string& path);

// Writes `content` into the existing file at `path` as it is, without
// replacing it: for devices and FIFOs. Errors read "open <path>: <reason>"
// and "write <path>: <reason>".
Status WriteInto(const std::string& path, std::string_view content);

// "not a regular file"
extern const Error ErrNotRegularFile;
// "is a symbolic link": a link opened without following links (on Windows
// any reparse point).
extern const Error ErrSymbolicLink;

// A file opened for reading; reads retry when a signal interrupts them.
class InputFile {
 public:
  InputFile() = default;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  ~InputFile();

  struct OpenOptions {
    // Open a symbolic link's target; else a link fails to open with
    // "<path>: is a symbolic link" (ErrSymbolicLink).
    bool follow_links = true;
    // Anything but a regular file fails with "<path>: not a regular file"
    // (ErrNotRegularFile), and opening never waits (a FIFO would block).
    bool regular_only = false;
  };

  // "open <path>: <reason>" on failure.
  Status Open(const std::string& path, const OpenOptions& options);
  Status Open(const std::string& path) { return Open(path, OpenOptions{}); }
  // Up to `size` bytes; 0 at the end. "read <path>: <reason>" on failure
  // (a folder fails here, not in Open).
  Result<std::size_t> Read(char* buf, std::size_t size);
  // The rest of the file; more than `maxSize` bytes fail with
  // "read <path>: larger than <maxSize> bytes". The buffer is sized from the
  // file at once, with `spare` bytes more for what the caller appends (a
  // decoder's padding), so a large file is never held twice while it grows.
  Result<std::string> ReadAll(std::size_t maxSize = std::numeric_limits<std::size_t>::max(), std::size_t spare = 0);
  // The open file's modification time.
  Result<std::filesystem::file_time_type> ModifiedAt() const;
  // The open file's size in bytes.
  Result<std::uint64_t> Size() const;
  // Why another user could change the open file (ownership.hpp's
  // WhyNotOwnFile); none when it is this user's alone.
  std::optional<std::string> WhyNotOwn() const;

 private:
  int fd_ = -1;
  std::string path_;
};

// The whole content of the file at `path`, with InputFile's errors.
Result<std::string> ReadWholeFile(const std::string& path,
                                  std::size_t maxSize = std::numeric_limits<std::size_t>::max(),
                                  const InputFile::OpenOptions& options = {});

// Whether `name` has the shape of an AtomicFile temporary file made with
// `tag` (".<name>.<tag>-" and 6 more characters), left behind when the
// process died before Commit or the destructor.
bool IsTemporaryFileName(std::string_view name, std::string_view tag);

// A file that replaces `target` as a whole or not at all. The bytes go to a
// temporary file HiddenPrefix(<target name>, tag) + RandomSuffix() beside the
// target (created exclusively; the leading dot and the tag keep it out of
// discovery), which Commit renames onto the target. Until Commit succeeds the
// target is untouched, and the destructor removes the temporary file.
class AtomicFile {
 public:
  struct Options {
    const char* tag = "tmp";  // one of kWorkingTags
    int mode = 0644;  // of the new file, before the umask
    // Flush the bytes to the disk before the rename (and the folder after
    // it), so that a crash leaves the old file or the whole new one. A
    // large file is flushed while it is written (sync_behind.hpp).
    bool sync = false;
    // Errors name the target ("write <target>: ...") instead of the
    // temporary file ("write <temporary>: ...", "rename <temporary>
    // <target>: ...").
    bool errors_name_target = false;
  };

  AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // With errors_name_target, the name errors give instead of the target (a
  // link's own path, when the target is where the link leads). Before Open.
  void NameInErrors(std::string name) { shown_target_ = std::move(name); }
  // Creates the temporary file; the target's folder must exist.
  Status Open(const std::string& target, const Options& options);
  // Writes all of `data`, however many system calls it takes.
  Status Write(std::string_view data);
  std::uint64_t Written() const { return written_; }
  // Syncs (with `sync`) and closes the temporary file, which can then be
  // read back before Commit.
  Status Seal();
  // Seals the temporary file unless done, and renames it onto the target.
  Status Commit();

  const std::string& TemporaryPath() const { return temp_; }

 private:
  std::string faultPrefix(std::string_view op) const;
  Error fault(std::string_view op, const std::string& reason) const;
  Error fault(std::string_view op, int err) const;  // ErrnoError's rules
  bool close();

  int fd_ = -1;
  std::string target_;
  std::string temp_;
  std::string shown_target_;
  Options options_;
  std::uint64_t written_ = 0;
  std::unique_ptr<SyncBehind> behind_;  // with `sync`, flushes while the file is written
};

}  // namespace tt::platform
