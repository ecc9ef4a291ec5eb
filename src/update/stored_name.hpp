#pragma once
// Where a release file lands in the mods folder, and the hidden name it is
// written under until complete.

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tt::update {

// The last element of `filename`, where both "/" and "\" separate (the name
// comes from outside), so the file always lands directly in the mods folder.
// Empty, ".", ".." or a name holding a NUL byte, a control character (C0,
// DEL, C1) or a bidirectional control, and a name discovery would not read
// back as a mod (".zip" in another letter case, or a hidden ".x.zip"), give
// "Download: invalid file name \"<filename>\"".
Result<std::string> StoredName(const std::string& filename);

// The name prefix of the temporary files a download of `storedName` is
// written to: ".<storedName>.part-".
std::string PartFilePrefix(std::string_view storedName);

}  // namespace tt::update
