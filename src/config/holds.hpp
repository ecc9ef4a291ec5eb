#pragma once
// Mods held at a version: the holds file, one "modid@version" line per held
// mod, in the format of an exported mod list.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/semver.hpp"

namespace tt::config {

struct Hold {
  std::string ModID;     // as the mod had it when it was held
  base::SemVer Version;  // "v" form
};

// The hold on `modID` (ASCII letter case ignored), or null.
const Hold* FindHold(const std::vector<Hold>& holds, std::string_view modID);

// The holds in `path`; a missing file holds none. Blank lines are skipped;
// any other line that is not "modid@version" (a valid version) fails with
// "holds file <path>, line N: ..." naming it.
Result<std::vector<Hold>> ReadHolds(const std::string& path);

// Replaces the file at `path` with `holds`, written and synced as a whole
// (the way an exported mod list is), making its folder when missing.
Status WriteHolds(const std::string& path, const std::vector<Hold>& holds);

}  // namespace tt::config
