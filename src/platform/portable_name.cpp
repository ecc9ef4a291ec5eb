#include "platform/portable_name.hpp"

#include <string>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace tt::platform {

namespace {

bool isFileNameByte(unsigned char c) {
  if (c == '\0' || c == '/') return false;
#ifdef _WIN32
  if (c < 32) return false;
  switch (c) {
    case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return false;
    default:
      break;
  }
#endif
  return true;
}

#ifdef _WIN32
// "con.json", "NUL .json", "com1.json" and friends name devices, not files.
// Windows ignores case, everything from the first dot, and trailing blanks.
bool isDeviceName(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = base::AsciiUpper(c);
  static constexpr const char* kReserved[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* r : kReserved) {
    if (stem == r) return true;
  }
  if (!stem.starts_with("COM") && !stem.starts_with("LPT")) return false;
  std::string_view digit = std::string_view(stem).substr(3);
  // 0-9, and the superscripts 1, 2, 3 in UTF-8.
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
         digit == "\xC2\xB3";
}
#endif
}  // namespace

bool IsPortableFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (!isFileNameByte(static_cast<unsigned char>(c))) return false;
  }
#ifdef _WIN32
  if (isDeviceName(name)) return false;
  if (!base::IsValidUtf8(name)) return false;
  if (name.back() == '.' || name.back() == ' ') return false;
#endif
  return true;
}

}  // namespace tt::platform
