#pragma once
// Choosing the release to install: for an installed mod (CheckUpdates) or for
// a pinned "modid@version" text (UpdateFromString).

#include <optional>
#include <string>
#include <string_view>

#include "installed/manifest.hpp"
#include "moddb/mod_page.hpp"
#include "installed/semver.hpp"
#include "base/error.hpp"

namespace tt::update {

struct Update {
  std::string Name;      // ModPage.Name
  std::string URL;       // Release.Mainfile
  installed::SemVer Version;        // Release.ModVersion
  std::string Filename;  // Release.Filename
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
// order, compared with the installed version.
UpdateOutcome FindLatestUpdate(const installed::Manifest& m, const moddb::ModPage& page, bool allowPreRelease);

// Whether the database offers something newer than the installed `m`: its
// page fetched (once, see Manifest::FetchModPage) and FindLatestUpdate with
// pre-releases allowed when the installed version is one or AllowPreRelease
// is set. A manifest without a mod id gives ErrNoModID; a failed fetch the
// error wrapped as "Info.CheckUpdates: ...".
UpdateOutcome CheckUpdates(installed::Manifest& m);

// "modid@version" -> exactly that release.
UpdateOutcome UpdateFromString(std::string_view text);

}  // namespace tt::update
