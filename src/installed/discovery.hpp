#pragma once
// Finding the installed mods: folders and ".zip" archives directly inside the
// mods folder, each read into a Manifest.

#include <memory>
#include <string>
#include <vector>

#include "installed/manifest.hpp"
#include "installed/manifest_decode.hpp"
#include "base/error.hpp"

namespace tt::installed {

// One Manifest per folder or ".zip" entry of `folder`, sorted by Path
// bytewise; at most 128 read at once. Only listing the folder fails the call.
Result<std::vector<std::unique_ptr<Manifest>>> ManifestsFromPath(const std::string& folder);

}  // namespace tt::installed
