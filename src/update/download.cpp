#include "update/download.hpp"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "update/archive_check.hpp"
#include "update/download_url.hpp"
#include "update/name_collision.hpp"
#include "update/selection.hpp"
#include "update/stored_name.hpp"
#include "net/http_client.hpp"
#include "platform/file.hpp"
#include "platform/interrupt.hpp"
#include "platform/paths.hpp"
#include "platform/progress.hpp"
#include "platform/progress_line.hpp"

namespace tt::update {

namespace {

class FileSink final : public net::HttpBodySink {
 public:
  FileSink(std::string folder, std::string filename, std::string modID)
      : folder_(std::move(folder)), filename_(std::move(filename)), modID_(std::move(modID)) {}

  Status OnHead(const net::HttpHead& head) override {
    if (head.status != 200) return Fail("Download: status: " + head.status_line);
    name_ = TT_TRY(StoredName(filename_));
    declared_ = head.content_length;
    if (declared_ && *declared_ != kUnknown) declared_atomic_ = *declared_;
    // The body goes to a hidden file beside the final one, which discovery
    // never picks up, renamed onto the final name only when complete: a
    // failed download never leaves a truncated mod behind nor destroys the
    // file already there. Synced before the rename, so that the old mod's
    // backup goes only once the new file is on the disk.
    // "part": the tag the doctor knows leftovers by.
    TT_TRY(file_.Open(platform::JoinPath(folder_, name_), {.tag = "part", .mode = 0666, .sync = true}));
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
    if (declared_ && file_.Written() != *declared_) {
      return Fail("Download: body ended after " + std::to_string(file_.Written()) + " of " +
                  std::to_string(*declared_) + " bytes");
    }
    TT_TRY(file_.Seal());
    if (IsCheckedArchiveName(name_)) TT_TRY(CheckModArchive(file_.TemporaryPath(), modID_));
    TT_TRY(CheckNameFree(platform::JoinPath(folder_, name_), name_, modID_));
    return file_.Commit();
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
  platform::AtomicFile file_;
};

}  // namespace

Status Download(const Services& services, const Update& u) {
  // Interrupted before the first byte: leave the mods folder as it is.
  if (platform::InterruptRequested()) return Fail(platform::ErrInterrupted);
  const std::string address = TT_TRY(DownloadURL(u.URL));
  FileSink sink(services.settings.ModPath, u.Filename, u.ModID);
  {
    // Gone from the terminal before the caller prints the outcome.
    platform::ProgressTask progress(
        [&](double seconds) { return platform::DownloadLine(u.Filename, sink.Received(), sink.Declared(), seconds); },
        platform::kProgressDelay);
    TT_TRY(services.http.Get(address, sink));
  }
  return sink.Finish();
}

}  // namespace tt::update
