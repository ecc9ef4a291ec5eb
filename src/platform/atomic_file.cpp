/*
 * Writes a new file's bytes under a temporary name and renames it over the target at the end. Open
 * must come first, then the writes, then Commit, which seals the file itself if that has not been
 * done. temp_ doubles as the ownership mark: while it is set, the destructor deletes that file, so
 * the paths that give it up clear it.
 */
#include "platform/atomic_file.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/errno_text.hpp"
#include "platform/file_descriptor.hpp"
#include "platform/folders.hpp"
#include "platform/hidden_name.hpp"
#include "platform/paths.hpp"
#include "platform/sync_behind.hpp"

namespace tt::platform {

namespace fs = std::filesystem;

AtomicFile::AtomicFile() = default;

AtomicFile::~AtomicFile() {
  close();
  if (!temp_.empty()) {
    std::error_code ec;
    fs::remove(ToPath(temp_), ec);
  }
}

std::string AtomicFile::faultPrefix(std::string_view op) const {
  if (options_.ErrorsNameTarget) {
    // Closing and syncing count as writing for a reader who knows only the target: a failed sync
    // of a.txt reads "write a.txt: ".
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

Error AtomicFile::fault(std::string_view op, int err) const { return ErrnoError(faultPrefix(op), err); }

Status AtomicFile::Open(const std::string& target, const Options& options) {
  target_ = target;
  options_ = options;
  const fs::path target_path = ToPath(target);
  const std::string folder = FromPath(target_path.parent_path());
  const std::string prefix = HiddenPrefix(FromPath(target_path.filename()), options.Tag);
  // O_EXCL makes a taken name fail with EEXIST, which only costs another suffix; other errors end
  // the loop at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = JoinPath(folder, prefix + RandomSuffix());
    fd_ = OpenFd(path, O_WRONLY | O_CREAT | O_EXCL, NativeMode(options.Mode));
    if (fd_ >= 0) {
      temp_ = path;
      if (options.Sync) behind_ = std::make_unique<SyncBehind>(fd_);
      return {};
    }
    if (errno != EEXIST) {
      // Set only so that the message can name the path, then cleared, or the destructor would
      // remove a file this object never created.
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

Status AtomicFile::Write(std::string_view data) {
  while (!data.empty()) {
    const long long n = WriteFd(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(fault("write", errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    written_ += static_cast<std::uint64_t>(n);
  }
  if (behind_) behind_->Written(written_);
  return {};
}

bool AtomicFile::close() {
  behind_.reset();  // its thread may be flushing fd_
  if (fd_ < 0) return true;
  const int rc = CloseFd(fd_);
  fd_ = -1;
  return rc == 0;
}

Status AtomicFile::Seal() {
  if (fd_ < 0) return {};
  // The helper stops before the final sync, and its error is kept, since a flush that failed there
  // might not be reported again here.
  const int behind = behind_ ? behind_->Stop() : 0;
  if (options_.Sync && SyncOrPass(fd_) != 0) return Fail(fault("sync", errno));
  if (behind != 0) return Fail(fault("sync", behind));
  if (!close()) return Fail(fault("close", errno));
  return {};
}

Status AtomicFile::Commit() {
  TT_TRY(Seal());
  std::error_code ec;
  fs::rename(ToPath(temp_), ToPath(target_), ec);
  if (ec) return Fail(fault("rename", ec.message()));
  // From here the destructor has nothing to delete; after a failed rename temp_ stays set and the
  // file is removed.
  temp_.clear();
  // The file has its name: a failed folder sync can't be undone any more.
  if (options_.Sync) (void)SyncFolder(FromPath(ToPath(target_).parent_path()));
  return {};
}


}  // namespace tt::platform
