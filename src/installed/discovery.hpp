#pragma once
// Finding the installed mods: folders and ".zip" archives directly inside the
// mods folder, each read into a Manifest.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installed/manifest.hpp"
#include "installed/manifest_decode.hpp"
#include "base/error.hpp"

namespace tt::installed {

// The mod at `path` as discovery reads it (problems in its Error): a folder
// (links followed), or a file named like an archive; nullopt for anything
// else.
std::optional<Manifest> ReadModAt(const std::string& path);

// The archive at `path` read as a mod, whatever its name.
Manifest ReadArchiveAt(const std::string& path);

// One Manifest per folder or ".zip" entry of `folder`, sorted by Path
// bytewise; at most 128 read at once. Only listing the folder fails the call.
Result<std::vector<std::unique_ptr<Manifest>>> ManifestsFromPath(const std::string& folder);

}  // namespace tt::installed
