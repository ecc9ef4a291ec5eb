#pragma once
// How the "dependencies" of a manifest (mod id -> required version) are
// read, for the doctor and for installing what is missing alike:
// - "game", "survival", "creative" and "essentials" are the game and its own
//   mods, which come with the game and are never looked for or installed;
// - an empty value, "*" or a text that is no version means any version;
// - an installed mod without a valid version is taken to meet any minimum
//   (nothing can be said about it).

#include <optional>
#include <string>
#include <string_view>

#include "base/semver.hpp"

namespace tt::installed {

// Whether `id` (ASCII case ignored) names the game or one of its own mods.
bool IsGameOwnModID(std::string_view id);

// The minimum a dependency's value asks for, or nullopt for any version.
std::optional<base::SemVer> MinimumVersion(const std::string& value);

// Whether a mod installed at `installed` meets `minimum`.
bool MeetsMinimum(const base::SemVer& installed, const std::optional<base::SemVer>& minimum);

// "v1.2.0 or newer", or "(any version)".
std::string WantedText(const std::optional<base::SemVer>& minimum);

}  // namespace tt::installed
