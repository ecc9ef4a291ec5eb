#pragma once
// Choosing the release to install: for an installed mod (CheckUpdates) or for
// a pinned "modid@version" text (UpdateFromString).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "installed/manifest.hpp"
#include "moddb/mod_page.hpp"
#include "base/semver.hpp"
#include "base/error.hpp"
#include "config/settings.hpp"
#include "moddb/page_source.hpp"
#include "update/services.hpp"

namespace tt::update {

struct Update {
  std::string Name;      // ModPage.Name
  std::string URL;       // Release.Mainfile
  base::SemVer Version;        // Release.ModVersion
  std::string Filename;  // Release.Filename
  std::string ModID;     // the mod the release file must hold (the installed mod's, or the list entry's)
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
// order, compared with the installed version. Releases of another mod id on
// the same page are never offered. With `game`, releases not made for it are
// passed over first (ErrSkippedOtherGame, game_version.hpp).
UpdateOutcome FindLatestUpdate(std::string_view modID, const base::SemVer& installed,
                               const moddb::ModPage& page, bool allowPreRelease,
                               const std::optional<base::SemVer>& game = std::nullopt);

// Whether pre-releases are offered for something installed at `installed`:
// when it is one itself or AllowPreRelease is set.
bool AllowsPreRelease(const config::Settings& settings, const base::SemVer& installed);

// Once a mod's release is chosen (or its page only shown), the releases of
// its page are let go: `page` keeps its head (moddb::PageHead), and a page
// of many releases gives the memory they took back to the system.
void KeepPageHead(std::shared_ptr<const moddb::ModPage>& page);

// Whether the database offers something newer than the installed `m`: its
// page fetched and FindLatestUpdate with AllowsPreRelease, for the game
// version in force. A manifest without a mod id gives ErrNoModID (asking
// nothing); a failed fetch the error wrapped as "Info.CheckUpdates: ...".
// `page`, when given, receives the page fetched.
UpdateOutcome CheckUpdates(const Services& services, const installed::Manifest& m,
                           std::shared_ptr<const moddb::ModPage>* page = nullptr);

// "modid@version" -> exactly that release.
UpdateOutcome UpdateFromString(const Services& services, std::string_view text);

// The release of `modID` at exactly `version` on `page`, whatever the game
// version and pre-release rules say; else the error "UpdateFromString: no
// release found for <modID>".
UpdateOutcome ReleaseOfVersion(const moddb::ModPage& page, std::string_view modID, const base::SemVer& version);

// A mod held at `held`, another version than the installed one: that release
// from its page, found as the import finds "modid@version"; "held version <v>
// not found in the mod database" when the page has none. `page`, when given,
// receives the page fetched.
UpdateOutcome CheckHeld(const Services& services, const installed::Manifest& m, const base::SemVer& held,
                        std::shared_ptr<const moddb::ModPage>* page = nullptr);

}  // namespace tt::update
