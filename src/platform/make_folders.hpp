#pragma once
// Creating a folder with its missing parents, with the permission bits of a
// folder the user made (0755 before the umask; std::filesystem would use 0777).

#include <string>

#include "platform/error.hpp"

namespace tt::platform {

// An existing folder is fine; a file in the way is an error
// "mkdir <folder>: <reason>".
Status MakeFolders(const std::string& folder);

}  // namespace tt::platform
