#pragma once
// The release to install for a mod that is not installed yet, named as
// "modid" or "modid@version" (any version form the import accepts): with a
// version exactly that release, as the import looks it up; without, the
// release the update modes would offer against no installed version (the
// game-version filter and the pre-release rules as set).

#include <string_view>

#include "update/selection.hpp"
#include "update/services.hpp"

namespace tt::update {

// The mod id of "modid" or "modid@version".
std::string_view ModIDOf(std::string_view what);

// The release for `what`, or why there is none:
//   UpdateFromString's errors, for "modid@version";
//   Add: <the page fetch's error>
//   Add: the mod database knows no mod "<modid>"
//   Add: no release found for <modid>
//   Add: no release found for <modid>: <skip sentinel> <version passed over>
UpdateOutcome PickToInstall(const Services& services, std::string_view what);

}  // namespace tt::update
