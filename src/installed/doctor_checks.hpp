#pragma once
// The doctor's rules: what in a mods folder would trouble the game. Pure
// functions over what discovery found and the names in the folder, so each
// rule can be tried on a handful of manifests.
//
// - two or more readable mods with one mod id (ASCII case-insensitive);
// - a dependency (mod id -> minimum version, read as dependency_rules.hpp
//   says) that is not installed, or only in an older version; a missing one
//   ends with the command that installs it;
// - the game and its own mods are never looked for in the folder; with a
//   game version, a minimum for one of them newer than that version needs a
//   newer game;
// - a manifest that does not read;
// - leftovers of the program's own working files (platform::WorkingNameTag):
//   downloads ".<name>.part-XXXXXX", moves between drives ".<name>.copy-XXXXXX"
//   and ".<name>.gone-XXXXXX", whole-file writes ".<name>.tmp-XXXXXX".
// Mods shipped as a bare ".dll" or ".cs" file carry no manifest, so a
// missing dependency may be one of them; the problem then says so.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
// dependencies, leftover working files. `addCommand` followed by a mod id is
// the command line that installs that mod into this folder.
std::vector<Problem> FindProblems(const std::vector<std::unique_ptr<Manifest>>& mods,
                                  const std::vector<std::string>& entries, const std::optional<base::SemVer>& game,
                                  std::string_view addCommand = "Tanglethorne --add");

// The problems as printed, ending with ":: N problems found" (":: 1 problem
// found", ":: No problems found").
std::string RenderProblems(const std::vector<Problem>& problems);

}  // namespace tt::installed
