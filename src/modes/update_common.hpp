#pragma once
// Pieces the modes share.

#include <chrono>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.hpp"
#include "mod/manifest.hpp"
#include "platform/error.hpp"
#include "platform/terminal_filter.hpp"

namespace tt::modes {

// Our own colours: written around the terminal filter, which would
// otherwise take them for a text's control characters.
struct Colour {
  std::string_view sequence;
};
inline std::ostream& operator<<(std::ostream& out, Colour c) {
  platform::WriteRaw(out, c.sequence);
  return out;
}
inline constexpr Colour kRed{"\x1b[0;31m"};
inline constexpr Colour kReset{"\x1b[0m"};

// True when the mod's id is in IgnoredMods (looked at even for a manifest
// that failed to read).
bool IsIgnored(const config::Settings& cfg, const mod::Manifest& m);

using ModList = std::vector<std::unique_ptr<mod::Manifest>>;

// The mods of `folder`, for a mode to work on. When the folder can't be
// listed, prints `errorPrefix` and the error as a line; when it holds no mod,
// prints "No Mods found"; both give nullopt, and the mode has nothing to do.
std::optional<ModList> DiscoverOrSay(const std::string& folder, std::ostream& out,
                                     std::string_view errorPrefix = "");

// Progress lines wait this long before they show: quick work stays silent.
inline constexpr std::chrono::milliseconds kProgressDelay{500};

// Deletes the file or folder at `path` with everything below it. A path
// that no longer exists is no error.
Status RemoveTree(const std::string& path);

}  // namespace tt::modes
