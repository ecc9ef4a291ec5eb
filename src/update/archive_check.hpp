#pragma once
// A downloaded release file is a mod only if it reads as one: a zip archive
// holding a "modinfo.json" at its root that reads without error (the same
// reading as discovery's), whose ModID is the mod that was asked for, whose
// version is the release's, and whose every entry reads back undamaged. An
// HTML error page, an empty body, another mod's archive, another version or
// a corrupted download must never take the place of an installed mod.

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/semver.hpp"
#include "installed/manifest.hpp"

namespace tt::update {

// Whether the release file stored as `storedName` is checked at all: only
// names ending in ".zip" (the game loads other kinds of files too, which are
// never installed mods here).
bool IsCheckedArchiveName(std::string_view storedName);

// Checks the complete file at `path`. Errors:
//   Download: not a mod archive: <why>                  (no zip, no or a broken modinfo.json)
//   Download: the archive holds mod "<id>", not "<expectedModID>"
//   Download: the archive holds <id> <version>, not <expectedVersion>
//   Download: damaged archive: zip: <entry>: <why>
// Ids are compared without regard to ASCII letter case, versions as versions
// (build metadata ignored). When it passes, its manifest goes to `read` (if
// given).
Status CheckModArchive(const std::string& path, std::string_view expectedModID, const base::SemVer& expectedVersion,
                       installed::Manifest* read = nullptr);

}  // namespace tt::update
