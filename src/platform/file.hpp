#pragma once
// Files written and read safely, in one place: folders made with the
// program's mode, whole files replaced through a temporary file beside them,
// reads that survive signals, and the one rule for what may be a file name.
// Paths are UTF-8 text.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tt::platform {

// The system's text for an errno value ("No such file or directory").
std::string ErrnoText(int err);

// Makes `dir` and its missing parents with mode 0755 (before the umask).
// An existing folder is fine. Errors read "mkdir <the level that failed>:
// <reason>"; a file in the way gives "Not a directory" ("File exists" on
// Windows).
Status MakeDirs(const std::string& dir);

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

// Whether `name` can be one file name inside a folder on this system, and a
// name of its own: no separator, no NUL byte; on Windows also none of the
// characters Windows refuses, no device name ("con", "NUL .json", "com1"),
// and only UTF-8 (Windows names are UTF-16).
bool IsPortableFileName(std::string_view name);

// A file opened for reading; reads retry when a signal interrupts them.
class InputFile {
 public:
  InputFile() = default;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  ~InputFile();

  // "open <path>: <reason>" on failure.
  Status Open(const std::string& path);
  // Up to `size` bytes; 0 at the end. "read <path>: <reason>" on failure
  // (a folder fails here, not in Open).
  Result<std::size_t> Read(char* buf, std::size_t size);

 private:
  int fd_ = -1;
  std::string path_;
};

// The whole content of the file at `path`, with InputFile's errors.
Result<std::string> ReadWholeFile(const std::string& path);

// A file that replaces `target` as a whole or not at all. The bytes go to a
// temporary file HiddenPrefix(<target name>, tag) + RandomSuffix() beside the
// target (created exclusively; the leading dot and the tag keep it out of
// discovery), which Commit renames onto the target. Until Commit succeeds the
// target is untouched, and the destructor removes the temporary file.
class AtomicFile {
 public:
  struct Options {
    const char* tag = "tmp";
    int mode = 0644;  // of the new file, before the umask
    // Flush the bytes to the disk before the rename (and the folder after
    // it), so that a crash leaves the old file or the whole new one.
    bool sync = false;
    // Errors name the target ("write <target>: ...") instead of the
    // temporary file ("write <temporary>: ...", "rename <temporary>
    // <target>: ...").
    bool errors_name_target = false;
  };

  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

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
  Error fault(std::string_view op, const std::string& reason) const;
  bool close();

  int fd_ = -1;
  std::string target_;
  std::string temp_;
  Options options_;
  std::uint64_t written_ = 0;
  std::uint64_t queued_ = 0;  // bytes handed to the early write-back
};

}  // namespace tt::platform
