#pragma once
// Choosing the release to install: for an installed mod (CheckUpdates) or for
// a pinned "modid@version" text (UpdateFromString).

#include <optional>
#include <string>
#include <string_view>

#include "mod/manifest.hpp"
#include "mod/mod_page.hpp"
#include "mod/semver.hpp"
#include "platform/error.hpp"

namespace tt::mod {

struct Update {
  std::string Name;      // ModPage.Name
  std::string URL;       // Release.Mainfile
  SemVer Version;        // Release.ModVersion
  std::string Filename;  // Release.Filename
  std::string ModID;     // the mod the release file must hold (installed mod's, or the list entry's)

  // Stores the release file in ModPath under the last element of Filename.
  // A name ending in ".zip" must read as an archive of ModID, and the name
  // may not be taken from another mod (archive_check.hpp, name_collision.hpp).
  Status Download() const;
};

// An Update together with the error, if any: for the skip sentinels and
// ErrNoUpdate the Update still carries Name (and the skipped Version).
struct UpdateOutcome {
  Update update;
  std::optional<tt::Error> error;
};

// Sentinels, compared with Is().
extern const Error ErrNoUpdate;               // "no update"
extern const Error ErrNoModID;                // "no modid"
extern const Error ErrSkippedPreRelease;      // "skipped pre-release version"
extern const Error ErrSkippedPreReleaseGame;  // "skipped pre-release game version"

// The selection rule on a fetched page: first accepted release in document
// order, compared with the installed version. With `game`, releases not made
// for it are passed over first (ErrSkippedOtherGame, game_version.hpp).
UpdateOutcome findLatestUpdate(const Manifest& m, const ModPage& page, bool allowPreRelease,
                               const std::optional<SemVer>& game = std::nullopt);

// "modid@version" -> exactly that release.
UpdateOutcome UpdateFromString(std::string_view text);

}  // namespace tt::mod
