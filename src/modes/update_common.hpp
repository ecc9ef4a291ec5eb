#pragma once
// Pieces the modes share.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installed/manifest.hpp"
#include "base/error.hpp"

namespace tt::modes {

inline constexpr const char* kRed = "\x1b[0;31m";
inline constexpr const char* kReset = "\x1b[0m";

using ModList = std::vector<std::unique_ptr<installed::Manifest>>;

// The mods of `folder`, for a mode to work on. When the folder can't be
// listed, prints `errorPrefix` and the error as a line; when it holds no mod,
// prints "No Mods found"; both give nullopt, and the mode has nothing to do.
std::optional<ModList> DiscoverOrSay(const std::string& folder, std::ostream& out,
                                     std::string_view errorPrefix = "");

}  // namespace tt::modes
