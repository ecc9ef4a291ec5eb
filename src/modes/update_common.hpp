#pragma once
// Pieces the modes share.

#include <string>

#include "config/settings.hpp"
#include "mod/manifest.hpp"
#include "platform/error.hpp"

namespace tt::modes {

inline constexpr const char* kRed = "\x1b[0;31m";
inline constexpr const char* kReset = "\x1b[0m";

// True when the mod's id is in IgnoredMods (looked at even for a manifest
// that failed to read).
bool IsIgnored(const config::Settings& cfg, const mod::Manifest& m);

// Deletes the file or folder at `path` with everything below it. A path
// that no longer exists is no error.
Status RemoveTree(const std::string& path);

}  // namespace tt::modes
