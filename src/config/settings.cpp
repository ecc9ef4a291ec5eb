/*
 * Supplies the starting settings and turns the game version text into a version, with an empty
 * text read as no filter.
 */
#include "config/settings.hpp"

#include "config/build_info.hpp"
#include "platform/paths.hpp"

namespace tt::config {

Settings Defaults() {
  Settings s;
  s.ModDBBase = kModDBBase;
  s.SelfModID = kSelfModID;
  s.CacheDir = platform::JoinPath(platform::TempDir(), "Tanglethorne");
  return s;
}

Result<std::optional<base::SemVer>> ParseGameVersion(const std::string& text) {
  if (text.empty()) return std::optional<base::SemVer>{};
  return std::optional<base::SemVer>{TT_TRY(base::NewSemVer(text))};
}

std::optional<base::SemVer> GameVersionOf(const Settings& settings) {
  if (settings.GameVersion.empty()) return std::nullopt;
  // Reports no error itself: the text must have gone through ParseGameVersion first.
  return base::SemVer(settings.GameVersion);
}

}  // namespace tt::config
