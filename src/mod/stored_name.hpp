#pragma once
// Where a release file lands in the mods folder, and the hidden name it is
// written under until complete.

#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace tt::mod {

// The last element of `filename`, where both "/" and "\" separate (the name
// comes from outside), so the file always lands directly in the mods folder.
// Empty, ".", "..", a name holding a NUL byte or one that is no file name
// here (on Windows also one ending in a dot or blank) give
// "Download: invalid file name \"<filename>\"".
Result<std::string> StoredName(const std::string& filename);

// The name prefix of the temporary files a download of `storedName` is
// written to: ".<storedName>.part-".
std::string PartFilePrefix(std::string_view storedName);

}  // namespace tt::mod
