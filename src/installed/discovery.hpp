#pragma once
// Finding the installed mods: folders and ".zip" archives directly inside the
// mods folder, each read into a Manifest.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "installed/manifest.hpp"
#include "base/error.hpp"

namespace tt::installed {

// A read-only view of a mod's folder or archive.
class ModFS {
 public:
  virtual ~ModFS() = default;
  // The whole content of the file `name` at the root ("modinfo.json").
  virtual Result<std::string> ReadFile(std::string_view name) = 0;
};

// Reads "modinfo.json" from `fs` into a Manifest with Path = path. Never
// fails as a call: problems land in Manifest::Error.
Manifest ParseModFS(ModFS& fs, std::string path);

// Decodes manifest bytes (BOM, comments and trailing commas allowed) into m;
// problems land in m.Error.
void DecodeManifest(std::string_view bytes, Manifest& m);

// One Manifest per folder or ".zip" entry of `folder`, sorted by Path
// bytewise; at most 128 read at once. Only listing the folder fails the call.
Result<std::vector<std::unique_ptr<Manifest>>> ManifestsFromPath(const std::string& folder);

}  // namespace tt::installed
