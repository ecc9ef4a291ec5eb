#pragma once
// Storing a release file in the mods folder: fetched whole into a hidden
// temporary file there, checked and synced, then put in place under its own
// name.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "update/selection.hpp"
#include "update/services.hpp"

namespace tt::platform {
class AtomicFile;
}

namespace tt::update {

// How far one download has come, readable from any thread (for a progress
// line drawn while another thread downloads).
class DownloadMeter {
 public:
  void Begin();
  void Declare(uint64_t total) { declared_ = total; }
  void Add(uint64_t bytes) { received_ += bytes; }
  uint64_t Received() const { return received_.load(); }
  std::optional<uint64_t> Declared() const;
  // Seconds since Begin (0 before).
  double Seconds() const;

 private:
  static constexpr uint64_t kUnknown = UINT64_MAX;
  std::atomic<uint64_t> received_{0};
  std::atomic<uint64_t> declared_{kUnknown};
  std::atomic<int64_t> begun_{0};  // steady clock ticks; 0: not yet
};

// A release file fetched whole, synced and, for a name ending in ".zip",
// found to be an archive of the mod it is for (archive_check.hpp). It waits
// under its hidden temporary name in the mods folder and goes with this
// object unless put in place.
class FetchedRelease {
 public:
  FetchedRelease();
  FetchedRelease(FetchedRelease&&) noexcept;
  FetchedRelease& operator=(FetchedRelease&&) noexcept;
  ~FetchedRelease();

  // Takes the release's name in the mods folder, which may not belong to
  // another mod (name_collision.hpp), replacing what is there.
  Status PutInPlace();
  // Where PutInPlace puts it.
  std::string Target() const;

  // The "dependencies" of the archive's own manifest (none for a file that
  // is not checked as an archive); kept after PutInPlace.
  const std::map<std::string, std::string>& Dependencies() const { return dependencies_; }

 private:
  friend class FetchSink;
  friend Result<FetchedRelease> CopyRelease(const Services&, const std::string&, const std::string&,
                                            const std::string&, const base::SemVer&);
  std::unique_ptr<platform::AtomicFile> file_;
  std::string folder_;
  std::string name_;
  std::string modID_;
  std::map<std::string, std::string> dependencies_;
};

struct FetchOptions {
  // Follows the transfer; with none, a progress line of its own is shown.
  DownloadMeter* meter = nullptr;
  const std::atomic<bool>* stop = nullptr;  // once set, the transfer is given up
};

// Fetches the release file of `u` into ModPath; its name there is the last
// element of u.Filename (where "/" and "\\" both separate). Fails at once,
// touching nothing, when an interruption is pending; fails on a status other
// than 200, an unusable file name, a body shorter than declared, an archive
// of another mod or of none, or an interruption (or `stop`) during the
// transfer.
Result<FetchedRelease> Fetch(const Services& services, const Update& u, const FetchOptions& options = {});

// A release file already on this machine (a kept backup) made ready as a
// fetched one would be: the file at `source` copied byte for byte into the
// hidden file beside `name` in ModPath, synced, and checked as a download is
// (an archive of `modID` at `version`). `source` is left as it is.
Result<FetchedRelease> CopyRelease(const Services& services, const std::string& source, const std::string& name,
                                   const std::string& modID, const base::SemVer& version);

// Fetch, then PutInPlace: a failed download leaves neither a part nor a
// damaged older file.
Status Download(const Services& services, const Update& u);

}  // namespace tt::update
