#pragma once
// Finding the installed mods: folders and ".zip" archives directly inside the
// mods folder, each read into a Manifest.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installed/manifest.hpp"
#include "installed/manifest_decode.hpp"
#include "base/error.hpp"

namespace tt::installed {

// The mod at `path` as discovery reads it (problems in its Error), within
// `budgets`: a folder (links followed), or a file named like an archive;
// nullopt for anything else.
std::optional<Manifest> ReadModAt(const std::string& path, const ReadBudgets& budgets = {});

// The archive at `path` read as a mod, whatever its name.
Manifest ReadArchiveAt(const std::string& path);

// What discovery holds at once, whatever the mods folder: `decoding` bytes
// of manifests being read (decoding them costs a few times as much), and
// the texts of the mods (TextBytes) while they fit in `kept_texts`. Real
// folders stay far below both.
struct DiscoveryLimits {
  std::size_t decoding = 8 * 1024 * 1024;
  std::size_t kept_texts = 64 * 1024 * 1024;
};

// One Manifest per folder or ".zip" entry of `folder` but the program's own
// working entries (platform::WorkingNameTag), sorted by Path
// bytewise; at most 128 read at once, within `limits`: the texts of the mods
// beyond `limits.kept_texts` are left out (Manifest::TextsLeftOut). Only
// listing the folder fails the call.
Result<std::vector<std::unique_ptr<Manifest>>> ManifestsFromPath(const std::string& folder,
                                                                 const DiscoveryLimits& limits = {});

}  // namespace tt::installed
