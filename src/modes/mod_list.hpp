#pragma once
// Export of the installed mods to a mod list file, and import of one:
// every "modid@version" line downloaded into the mods folder.

#include <iosfwd>
#include <string>

#include "update/services.hpp"

namespace tt::modes {

void Import(const update::Services& services, const std::string& path, std::ostream& out);
void Export(const update::Services& services, const std::string& path, std::ostream& out);

}  // namespace tt::modes
