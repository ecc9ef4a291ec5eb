#pragma once
// A whole file replaced at once: written beside its target under a hidden
// name, and renamed onto it only when all of it is there.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tt::platform {

class SyncBehind;

// A file that replaces `target` as a whole or not at all. The bytes go to a
// temporary file HiddenPrefix(<target name>, tag) + RandomSuffix() beside the
// target (created exclusively; the leading dot and the tag keep it out of
// discovery), which Commit renames onto the target. Until Commit succeeds the
// target is untouched, and the destructor removes the temporary file.
class AtomicFile {
 public:
  struct Options {
    const char* Tag = "tmp";  // one of kWorkingTags
    int Mode = 0644;  // of the new file, before the umask
    // Flush the bytes to the disk before the rename (and the folder after
    // it), so that a crash leaves the old file or the whole new one. A
    // large file is flushed while it is written (sync_behind.hpp).
    bool Sync = false;
    // Errors name the target ("write <target>: ...") instead of the
    // temporary file ("write <temporary>: ...", "rename <temporary>
    // <target>: ...").
    bool ErrorsNameTarget = false;
  };

  AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // With ErrorsNameTarget, the name errors give instead of the target (a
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
