#pragma once
// Names of the hidden working files put beside a file or folder while it is
// written or moved: ".<name>.<tag>-XXXXXX". Discovery skips them (they don't
// end in ".zip"), and a later start can find the leftovers of a run cut short
// by their prefix.

#include <string>
#include <string_view>

namespace tt::platform {

// ".<name>.<tag>-", with `name` cut at a UTF-8 character boundary so that the
// prefix and a 6-character suffix fit a 255-byte file name.
std::string HiddenPrefix(std::string_view name, std::string_view tag);

// Six random lower-case letters and digits.
std::string RandomSuffix();

}  // namespace tt::platform
