#pragma once
// ASCII-only text helpers: letter case and hexadecimal digits. Bytes outside
// ASCII are never letters or digits here, so UTF-8 text passes unchanged.

#include <string>
#include <string_view>

namespace tt::base {

// 'A'-'Z' to 'a'-'z'; every other byte as it is.
constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiLowered(std::string_view s);

// Equal when ASCII letters are compared without regard to case.
bool EqualsFolded(std::string_view a, std::string_view b);
bool StartsWithFolded(std::string_view text, std::string_view prefix);

constexpr bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The value of a hexadecimal digit, or -1.
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends "%XX", upper-case hex, as URLs escape a byte.
void AppendPercentEscape(std::string& out, unsigned char byte);

}  // namespace tt::base
