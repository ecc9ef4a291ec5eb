/*
 * Decides which dependencies count and whether an installed version is enough; an empty optional
 * stands for "any version" throughout.
 */
#include "installed/dependency_rules.hpp"

#include "base/ascii.hpp"

namespace tt::installed {

bool IsGameOwnModID(std::string_view id) {
  const std::string l = base::AsciiLowered(id);
  return l == "game" || l == "survival" || l == "creative" || l == "essentials";
}

std::optional<base::SemVer> MinimumVersion(const std::string& value) {
  if (value.empty() || value == "*") return std::nullopt;
  auto v = base::NewSemVer(value);
  if (!v) return std::nullopt;
  return *v;
}

bool MeetsMinimum(const base::SemVer& installed, const std::optional<base::SemVer>& minimum) {
  // The order matters: `minimum` is dereferenced only once it is known to be set, and an invalid
  // installed version passes before Compare is reached.
  return !minimum || !installed.IsValid() || installed.Compare(*minimum) >= 0;
}

std::string WantedText(const std::optional<base::SemVer>& minimum) {
  return minimum ? minimum->String() + " or newer" : "(any version)";
}

}  // namespace tt::installed
