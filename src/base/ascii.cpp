/*
 * Folds case one byte at a time, without a locale, so lengths never change.
 */
#include "base/ascii.hpp"

namespace tt::base {

std::string AsciiLowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool EqualsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool StartsWithFolded(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsFolded(text.substr(0, prefix.size()), prefix);
}

void AppendPercentEscape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  // High digit first: 0x2F appends '2', then 'F'. The byte is unsigned, so both indexes stay
  // within 0 to 15.
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

}  // namespace tt::base
