/*
 * Decodes the id's percent escapes once, into a scratch copy, and judges only that copy.
 */
#include "moddb/mod_id.hpp"

#include <string>

#include "base/ascii.hpp"

namespace tt::moddb {

Status CheckModIDSegment(std::string_view modID) {
  std::string decoded;
  decoded.reserve(modID.size());
  for (std::size_t i = 0; i < modID.size(); ++i) {
    // Needs two digits after the sign: "%2F" gives 2 * 16 + 15 = 47, a slash, while a trailing
    // "%2" stays literal.
    if (modID[i] == '%' && i + 2 < modID.size() && base::IsHexDigit(modID[i + 1]) && base::IsHexDigit(modID[i + 2])) {
      decoded += static_cast<char>(base::HexValue(modID[i + 1]) * 16 + base::HexValue(modID[i + 2]));
      i += 2;
    } else {
      decoded += modID[i];
    }
  }
  if (decoded.find_first_of("/\\") != std::string::npos || decoded == "." || decoded == "..") {
    return Fail("invalid mod id \"" + std::string(modID) + "\"");
  }
  return {};
}

}  // namespace tt::moddb
