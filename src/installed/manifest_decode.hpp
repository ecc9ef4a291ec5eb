#pragma once
// From the bytes of "modinfo.json", wherever the mod keeps them, to a
// Manifest.

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "installed/manifest.hpp"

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

}  // namespace tt::installed
