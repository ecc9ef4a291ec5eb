/*
 * Brings a release file into the mods folder in two stages: its bytes go to a hidden temporary
 * file, and a separate step later gives that file its final name. Fetch passes a FetchSink to the
 * HTTP client, which opens the file on the response head and appends each chunk; Finish then
 * checks length and archive and moves the FetchedRelease out. CopyRelease takes the same steps
 * from a local file, without a sink. Until PutInPlace commits, a failure leaves the file under the
 * final name untouched.
 */
#include "update/download.hpp"

#include <chrono>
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

void DownloadMeter::Begin() { begun_ = std::chrono::steady_clock::now().time_since_epoch().count(); }

std::optional<uint64_t> DownloadMeter::Declared() const {
  const uint64_t d = declared_.load();
  if (d == kUnknown) return std::nullopt;
  return d;
}

double DownloadMeter::Seconds() const {
  // Loaded once, so a Begin on another thread can't change it between the test and the
  // subtraction. With nanosecond ticks, begun at 2,000,000,000 and now at 5,500,000,000 give 3.5
  // seconds.
  const int64_t begun = begun_.load();
  if (begun == 0) return 0;
  const auto since = std::chrono::steady_clock::now().time_since_epoch() - std::chrono::steady_clock::duration(begun);
  return std::chrono::duration<double>(since).count();
}

// Defined here because the header only forward-declares AtomicFile, and destroying the unique_ptr
// needs the complete type.
FetchedRelease::FetchedRelease() = default;
FetchedRelease::FetchedRelease(FetchedRelease&&) noexcept = default;
FetchedRelease& FetchedRelease::operator=(FetchedRelease&&) noexcept = default;
FetchedRelease::~FetchedRelease() = default;

Status FetchedRelease::PutInPlace() {
  if (!file_) return Fail("Download: no response");
  // Only now: the name is judged as the mods folder is at the mod's turn.
  TT_TRY(CheckNameFree(platform::JoinPath(folder_, name_), name_, modID_));
  Status placed = file_->Commit();
  // Dropped whether or not the commit succeeded, so a second call fails at the top. A refused name
  // returns earlier and keeps the file, so that call can be repeated.
  file_.reset();
  return placed;
}

std::string FetchedRelease::Target() const { return platform::JoinPath(folder_, name_); }

class FetchSink final : public net::HttpBodySink {
 public:
  FetchSink(std::string folder, std::string filename, std::string modID, base::SemVer version,
            const FetchOptions& options)
      : filename_(std::move(filename)), version_(std::move(version)), options_(options) {
    fetched_.folder_ = std::move(folder);
    fetched_.modID_ = std::move(modID);
    // Points into this object, so a sink must not be copied or moved once built.
    if (options_.meter == nullptr) options_.meter = &own_meter_;
  }

  Status OnHead(const net::HttpHead& head) override {
    if (head.status != 200) return Fail("Download: status: " + head.status_line);
    fetched_.name_ = TT_TRY(StoredName(filename_));
    // Without a declared length the meter stays at unknown and Finish skips its length test.
    declared_ = head.content_length;
    if (declared_) options_.meter->Declare(*declared_);
    // The body goes to a hidden file beside the final one, which discovery
    // never picks up, renamed onto the final name only when complete: a
    // failed download never leaves a truncated mod behind nor destroys the
    // file already there. Synced before the rename, so that the old mod's
    // backup goes only once the new file is on the disk.
    // "part": the tag the doctor knows leftovers by.
    fetched_.file_ = std::make_unique<platform::AtomicFile>();
    TT_TRY(fetched_.file_->Open(platform::JoinPath(fetched_.folder_, fetched_.name_),
                                {.tag = "part", .mode = 0666, .sync = true}));
    return {};
  }

  Status OnData(std::string_view chunk) override {
    if (platform::InterruptRequested() || Abandoned()) return Fail(platform::ErrInterrupted);
    TT_TRY(fetched_.file_->Write(chunk));
    // Counted after the write, so the meter shows only bytes the file has accepted.
    options_.meter->Add(chunk.size());
    return {};
  }

  bool Abandoned() const override { return options_.stop != nullptr && options_.stop->load(); }

  const DownloadMeter& Meter() const { return *options_.meter; }

  Result<FetchedRelease> Finish() {
    if (!fetched_.file_) return Fail("Download: no response");
    platform::AtomicFile& file = *fetched_.file_;
    // A connection that ends early can look like a finished body: 600 bytes written of 1000
    // declared fail here. A body longer than declared fails too.
    if (declared_ && file.Written() != *declared_) {
      return Fail("Download: body ended after " + std::to_string(file.Written()) + " of " +
                  std::to_string(*declared_) + " bytes");
    }
    TT_TRY(file.Seal());
    if (IsCheckedArchiveName(fetched_.name_)) {
      installed::Manifest read;
      TT_TRY(CheckModArchive(file.TemporaryPath(), fetched_.modID_, version_, &read));
      fetched_.dependencies_ = std::move(read.Dependencies);
    }
    // A member isn't moved implicitly on return. This empties the sink's file_, so a second Finish
    // reports no response.
    return std::move(fetched_);
  }

 private:
  std::string filename_;
  base::SemVer version_;
  FetchOptions options_;
  DownloadMeter own_meter_;
  std::optional<uint64_t> declared_;
  FetchedRelease fetched_;
};

Result<FetchedRelease> Fetch(const Services& services, const Update& u, const FetchOptions& options) {
  // Interrupted before the first byte: leave the mods folder as it is.
  if (platform::InterruptRequested()) return Fail(platform::ErrInterrupted);
  const std::string address = TT_TRY(DownloadURL(u.URL));
  FetchSink sink(services.settings.ModPath, u.Filename, u.ModID, u.Version, options);
  if (options.meter != nullptr) {
    options.meter->Begin();
    TT_TRY(services.http.Get(address, sink));
    return sink.Finish();
  }
  {
    // Gone from the terminal before the caller prints the outcome.
    platform::ProgressTask progress(
        [&](double seconds) {
          // The elapsed time comes from the progress task, since Begin is not called on the sink's
          // own meter and its Seconds() would stay 0.
          return platform::DownloadLine(u.Filename, sink.Meter().Received(), sink.Meter().Declared(), seconds);
        },
        platform::kProgressDelay);
    TT_TRY(services.http.Get(address, sink));
  }
  return sink.Finish();
}

Result<FetchedRelease> CopyRelease(const Services& services, const std::string& source, const std::string& name,
                                   const std::string& modID, const base::SemVer& version) {
  if (platform::InterruptRequested()) return Fail(platform::ErrInterrupted);
  FetchedRelease fetched;
  fetched.folder_ = services.settings.ModPath;
  fetched.name_ = TT_TRY(StoredName(name));
  fetched.modID_ = modID;
  platform::InputFile in;
  TT_TRY(in.Open(source, {.follow_links = true, .regular_only = true}));
  fetched.file_ = std::make_unique<platform::AtomicFile>();
  platform::AtomicFile& file = *fetched.file_;
  TT_TRY(file.Open(platform::JoinPath(fetched.folder_, fetched.name_), {.tag = "part", .mode = 0666, .sync = true}));
  // 65,536 bytes at a time: when reads fill the buffer, a 150,000-byte file takes reads of 65,536,
  // 65,536 and 18,928, then a 0 that ends the loop. An interruption is noticed between blocks.
  std::string buf(1 << 16, '\0');
  for (;;) {
    if (platform::InterruptRequested()) return Fail(platform::ErrInterrupted);
    const std::size_t n = TT_TRY(in.Read(buf.data(), buf.size()));
    if (n == 0) break;
    TT_TRY(file.Write(std::string_view(buf.data(), n)));
  }
  TT_TRY(file.Seal());
  // The manifest read by the check is not kept here, so Dependencies() of a copied release is
  // empty.
  if (IsCheckedArchiveName(fetched.name_)) TT_TRY(CheckModArchive(file.TemporaryPath(), modID, version));
  return fetched;
}

Status Download(const Services& services, const Update& u) {
  FetchedRelease fetched = TT_TRY(Fetch(services, u));
  return fetched.PutInPlace();
}

}  // namespace tt::update
