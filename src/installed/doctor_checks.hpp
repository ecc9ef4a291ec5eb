#pragma once
// The doctor's rules: what in a mods folder would trouble the game. Pure
// functions over what discovery found and the names in the folder, so each
// rule can be tried on a handful of manifests.
//
// - two or more readable mods with one mod id (ASCII case-insensitive);
// - a dependency (mod id -> minimum version) that is not installed, or only
//   in an older version; an empty minimum, "*" or a text that is no version
//   means any version, and an installed mod without a valid version is
//   taken to meet any minimum (nothing can be said about it);
// - "game", "survival", "creative" and "essentials" are the game and its own
//   mods: never looked for in the folder; with a game version, a minimum for
//   one of them newer than that version needs a newer game;
// - a manifest that does not read;
// - leftovers of the program's own working files (platform::WorkingNameTag):
//   downloads ".<name>.part-XXXXXX", moves between drives ".<name>.copy-XXXXXX"
//   and ".<name>.gone-XXXXXX", whole-file writes ".<name>.tmp-XXXXXX".
// Mods shipped as a bare ".dll" or ".cs" file carry no manifest, so a
// missing dependency may be one of them; the problem then says so.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/semver.hpp"
#include "installed/manifest.hpp"

namespace tt::installed {

struct Problem {
  std::string Headline;
  std::vector<std::string> Details;  // one indented line each
  // For scripts (--doctor --json): which rule found it ("duplicate_modid",
  // ...), the files concerned (names in the mods folder; other files by
  // their path) and the mod ids.
  std::string Kind = {};
  std::vector<std::string> Files = {};
  std::vector<std::string> Mods = {};
};

// Every problem of the mods `mods` (discovery order) and the folder entry
// names `entries`, in this order: unreadable manifests, duplicate ids,
// dependencies, leftover working files.
std::vector<Problem> FindProblems(const std::vector<std::unique_ptr<Manifest>>& mods,
                                  const std::vector<std::string>& entries, const std::optional<base::SemVer>& game);

// The problems as printed, ending with ":: N problems found" (":: 1 problem
// found", ":: No problems found").
std::string RenderProblems(const std::vector<Problem>& problems);

}  // namespace tt::installed
