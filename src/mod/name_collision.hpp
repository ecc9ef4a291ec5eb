#pragma once
// Release file names come from the mod database and may be any installed
// mod's file name. A new release file may take a name in the mods folder only
// when nothing is there, or when what is there is a copy of the same mod: it
// never destroys another mod (which was never backed up).

#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace tt::mod {

// Whether the release stored as `target` (the mods folder joined with
// `storedName`) for the mod `expectedModID` may take that name. An entry
// there that is not a readable mod of that id (ASCII letter case aside) gives
// "Download: <storedName> would replace another mod's file".
Status CheckNameFree(const std::string& target, std::string_view storedName, std::string_view expectedModID);

}  // namespace tt::mod
