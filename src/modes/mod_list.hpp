#pragma once
// Export of the installed mods to a mod list file, and import of one:
// every "modid@version" line downloaded into the mods folder.

#include <iosfwd>
#include <string>

namespace tt::modes {

void Import(const std::string& path, std::ostream& out);
void Export(const std::string& path, std::ostream& out);

}  // namespace tt::modes
