#pragma once
// Pieces the modes share.

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "installed/discovery.hpp"
#include "installed/manifest.hpp"
#include "platform/terminal_filter.hpp"
#include "update/replace.hpp"

namespace tt::modes {

// Our own colours: written around the terminal filter, which would
// otherwise take them for a text's control characters.
struct Colour {
  std::string_view Sequence;
};
inline std::ostream& operator<<(std::ostream& out, Colour c) {
  platform::WriteRaw(out, c.Sequence);
  return out;
}
inline constexpr Colour kRed{"\x1b[0;31m"};
inline constexpr Colour kReset{"\x1b[0m"};

using ModList = std::vector<std::unique_ptr<installed::Manifest>>;

// The rest of an install's line, where nothing was installed before (after
// "Downloading <name>@<version> - "): "SUCCESS", or "FAIL" and the error.
class InstallNarrator final : public update::ReplaceObserver {
 public:
  explicit InstallNarrator(std::ostream& out) : out_(out) {}
  void Downloaded() override { out_ << "SUCCESS\n" << std::flush; }
  void DownloadFailed(const Error& err) override {
    out_ << "FAIL\n" << platform::OneLine(err.Text()) << "\n" << std::flush;
  }

 private:
  std::ostream& out_;
};

// The rest of a replacement's line in the interactive mode and the rollback
// (after " <name>@<version>"): " - OK", or the error; nothing here stops the
// caller.
class ReplaceNarrator final : public update::ReplaceObserver {
 public:
  explicit ReplaceNarrator(std::ostream& out) : out_(out) {}
  void BackupFailed(const Error& err) override { out_ << "- " << platform::OneLine(err.Text()) << "\n"; }
  void Downloading() override { out_.flush(); }
  void Downloaded() override { out_ << " - OK\n"; }
  void DownloadFailed(const Error& err) override { out_ << "- " << platform::OneLine(err.Text()) << "\n"; }
  void RestoreFailed(const Error& err) override { out_ << "Restore: " << platform::OneLine(err.Text()) << "\n"; }
  void RemoveFailed(const Error& err) override { out_ << "Cleanup: " << platform::OneLine(err.Text()) << "\n"; }
  void JournalLeft(const Error& err) override { out_ << "Cleanup: " << platform::OneLine(err.Text()) << "\n"; }

 private:
  std::ostream& out_;
};

// The mods of `folder`, for a mode to work on, discovered within `limits`.
// When the folder can't be listed, prints `errorPrefix` and the error as a
// line; when it holds no mod, prints "No Mods found"; both give nullopt, and
// the mode has nothing to do.
std::optional<ModList> DiscoverOrSay(const std::string& folder, std::ostream& out,
                                     std::string_view errorPrefix = "",
                                     const installed::DiscoveryLimits& limits = {});

}  // namespace tt::modes
