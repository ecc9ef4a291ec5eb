#pragma once
// A downloaded release file is a mod only if it reads as one: a zip archive
// holding a "modinfo.json" at its root that reads without error (the same
// reading as discovery's), whose ModID is the mod that was asked for. An HTML
// error page, an empty body or another mod's archive must never take the
// place of an installed mod.

#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace tt::mod {

// Whether the release file stored as `storedName` is checked at all: only
// names ending in ".zip" (the game loads other kinds of files too, which are
// never installed mods here).
bool IsCheckedArchiveName(std::string_view storedName);

// Checks the complete file at `path`. Errors:
//   Download: not a mod archive: <why>                  (no zip, no or a broken modinfo.json)
//   Download: the archive holds mod "<id>", not "<expectedModID>"
// Ids are compared without regard to ASCII letter case.
Status CheckModArchive(const std::string& path, std::string_view expectedModID);

}  // namespace tt::mod
