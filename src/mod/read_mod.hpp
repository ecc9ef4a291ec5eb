#pragma once
// Reading one entry of a mods folder as discovery does: a folder, or a file
// whose name ends in ".zip", each with "modinfo.json" at its root.

#include <optional>
#include <string>

#include "mod/manifest.hpp"

namespace tt::mod {

// The manifest of the mod at `path` (problems in its Error), or nullopt when
// the entry is neither a folder nor named like an archive.
std::optional<Manifest> ReadModAt(const std::string& path);

// The manifest of the archive at `path`, whatever its name.
Manifest ReadArchiveAt(const std::string& path);

}  // namespace tt::mod
