#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "config/settings.hpp"
#include "mod/archive_check.hpp"
#include "mod/download_url.hpp"
#include "mod/name_collision.hpp"
#include "mod/release.hpp"
#include "mod/stored_name.hpp"
#include "platform/curl_handles.hpp"
#include "platform/durable.hpp"
#include "platform/hidden_name.hpp"
#include "platform/http_client.hpp"
#include "platform/interrupt.hpp"
#include "platform/paths.hpp"
#include "platform/progress.hpp"
#include "platform/progress_line.hpp"

namespace tt::mod {

namespace {

namespace fs = std::filesystem;

std::string errnoText(int err) { return std::generic_category().message(err); }

// The body is written to a hidden file beside the final one, which discovery
// never picks up (it doesn't end in ".zip"), and renamed onto the final name
// only when complete: a failed download never leaves a truncated mod behind
// nor destroys the file already there. The file goes unless Commit succeeds.
class PartFile {
 public:
  PartFile() = default;
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;
  ~PartFile() {
    Close();
    if (!path_.empty()) {
      std::error_code ec;
      fs::remove(platform::ToPath(path_), ec);
    }
  }

  Status Open(const std::string& folder, const std::string& name) {
    const std::string prefix = PartFilePrefix(name);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string path = platform::JoinPath(folder, prefix + platform::RandomSuffix());
#ifdef _WIN32
      fd_ = ::_wopen(platform::ToPath(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                     _S_IREAD | _S_IWRITE);
#else
      fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
      if (fd_ >= 0) {
        path_ = path;
        return {};
      }
      if (errno != EEXIST) return Fail("open " + path + ": " + errnoText(errno));
    }
    return Fail("open " + platform::JoinPath(folder, prefix + "*") + ": no free name");
  }

  Status Write(std::string_view data) {
    while (!data.empty()) {
#ifdef _WIN32
      const int n = ::_write(fd_, data.data(), static_cast<unsigned>(std::min<std::size_t>(data.size(), 1u << 30)));
#else
      const ssize_t n = ::write(fd_, data.data(), data.size());
#endif
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail("write " + path_ + ": " + errnoText(errno));
      }
      data.remove_prefix(static_cast<std::size_t>(n));
      written_ += static_cast<uint64_t>(n);
    }
    // The disk writes while the rest arrives; the sync at the end then
    // doesn't wait for the whole file.
    constexpr uint64_t kWriteBackStep = 8u << 20;
    if (written_ - queued_ >= kWriteBackStep) {
      platform::StartWriteBack(fd_, queued_, written_ - queued_);
      queued_ = written_;
    }
    return {};
  }

  uint64_t written() const { return written_; }

  const std::string& path() const { return path_; }

  // Makes the bytes durable and closes the file; it can then be read back.
  Status Seal() {
    TT_TRY(platform::SyncFd(fd_, path_));
    if (!Close()) return Fail("close " + path_ + ": " + errnoText(errno));
    return {};
  }

  // Renames the sealed file onto `target`, replacing what is there, and makes
  // the new name durable: only then may the old mod's backup go.
  Status Commit(const std::string& folder, const std::string& target) {
    std::error_code ec;
    fs::rename(platform::ToPath(path_), platform::ToPath(target), ec);
    if (ec) return Fail("rename " + path_ + " " + target + ": " + ec.message());
    path_.clear();
    // The file has its name: a failed sync can't be undone by restoring the
    // old mod, which would leave both in the folder.
    (void)platform::SyncFolder(folder);
    return {};
  }

 private:
  bool Close() {
    if (fd_ < 0) return true;
#ifdef _WIN32
    const int rc = ::_close(fd_);
#else
    const int rc = ::close(fd_);
#endif
    fd_ = -1;
    return rc == 0;
  }

  int fd_ = -1;
  std::string path_;
  uint64_t written_ = 0;
  uint64_t queued_ = 0;  // bytes handed to StartWriteBack
};

// A download quicker than this shows no progress line.
constexpr std::chrono::milliseconds kProgressDelay{500};

class FileSink final : public platform::HttpBodySink {
 public:
  FileSink(std::string folder, std::string filename, std::string modID)
      : folder_(std::move(folder)), filename_(std::move(filename)), modID_(std::move(modID)) {}

  Status OnHead(const platform::HttpHead& head) override {
    if (head.status != 200) return Fail("Download: status: " + head.status_line);
    name_ = TT_TRY(StoredName(filename_));
    declared_ = head.content_length;
    if (declared_ && *declared_ != kUnknown) declared_atomic_ = *declared_;
    TT_TRY(file_.Open(folder_, name_));
    opened_ = true;
    return {};
  }

  Status OnData(std::string_view chunk) override {
    if (platform::InterruptRequested()) return Fail(platform::ErrInterrupted);
    TT_TRY(file_.Write(chunk));
    received_ += chunk.size();
    return {};
  }

  // For the progress line, from any thread.
  uint64_t Received() const { return received_.load(); }
  std::optional<uint64_t> Declared() const {
    const uint64_t d = declared_atomic_.load();
    if (d == kUnknown) return std::nullopt;
    return d;
  }

  Status Finish() {
    if (!opened_) return Fail("Download: no response");
    if (declared_ && file_.written() != *declared_) {
      return Fail("Download: body ended after " + std::to_string(file_.written()) + " of " +
                  std::to_string(*declared_) + " bytes");
    }
    TT_TRY(file_.Seal());
    if (IsCheckedArchiveName(name_)) TT_TRY(CheckModArchive(file_.path(), modID_));
    const std::string target = platform::JoinPath(folder_, name_);
    TT_TRY(CheckNameFree(target, name_, modID_));
    return file_.Commit(folder_, target);
  }

 private:
  std::string folder_;
  std::string filename_;
  std::string modID_;
  std::string name_;
  static constexpr uint64_t kUnknown = UINT64_MAX;
  std::optional<uint64_t> declared_;
  std::atomic<uint64_t> declared_atomic_{kUnknown};
  std::atomic<uint64_t> received_{0};
  bool opened_ = false;
  PartFile file_;
};

}  // namespace

Status Update::Download() const {
  // Interrupted before the first byte: leave the mods folder as it is.
  if (platform::InterruptRequested()) return Fail(platform::ErrInterrupted);
  const std::string address = TT_TRY(DownloadURL(URL));
  FileSink sink(config::Get().ModPath, Filename, ModID);
  {
    // Gone from the terminal before the caller prints the outcome.
    platform::ProgressTask progress(
        [&](double seconds) { return platform::DownloadLine(Filename, sink.Received(), sink.Declared(), seconds); },
        kProgressDelay);
    TT_TRY(platform::DefaultHttpClient().Get(address, sink));
  }
  return sink.Finish();
}

}  // namespace tt::mod
