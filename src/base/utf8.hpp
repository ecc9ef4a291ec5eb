#pragma once
// The program's one UTF-8 decoder. Text from mod authors, the mod database
// and the console is not always UTF-8; every reader that needs characters
// decodes through here, so all of them agree on what a character is.

#include <cstddef>
#include <string>
#include <string_view>

namespace tt::base {

inline constexpr char32_t kReplacementChar = 0xFFFD;
inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// One decoded character: its code point and how many bytes it took.
struct Utf8Char {
  char32_t code = kReplacementChar;
  std::size_t length = 1;
  bool valid = false;
};

// The character starting at s[0]. A byte that doesn't start a well-formed
// sequence (stray continuation byte, 0xC0, 0xC1, 0xF5-0xFF, overlong form,
// surrogate, beyond U+10FFFF, truncated) is one invalid character U+FFFD of
// length 1. Requires a non-empty `s`.
Utf8Char DecodeUtf8(std::string_view s);

// The length of a well-formed sequence whose first byte is `lead` (1 to 4),
// or 0 when `lead` starts none. For readers that must know how many bytes to
// fetch before they can decode.
std::size_t Utf8LengthFromLead(unsigned char lead);

// True when `s` is entirely well-formed UTF-8.
bool IsValidUtf8(std::string_view s);

// `s` with every byte that does not belong to a well-formed sequence replaced
// by U+FFFD. Valid input comes back unchanged.
std::string RepairUtf8(std::string_view s);

// ASCII white space (tab, line feed, vertical tab, form feed, carriage
// return, space) and the other Unicode White_Space code points (U+0085,
// U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool IsWhiteSpace(char32_t code);

}  // namespace tt::base
