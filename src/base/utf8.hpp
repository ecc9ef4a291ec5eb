#pragma once
// UTF-8: the one decoder of the program, for text that comes from mod
// authors (who don't always save their files as UTF-8) and from users, and
// the encoder for escapes.

#include <cstddef>
#include <string>
#include <string_view>

namespace tt::base {

inline constexpr char32_t kReplacementChar = 0xFFFD;
inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

struct Utf8Rune {
  char32_t Code = 0;
  std::size_t Length = 0;  // 0: no well-formed sequence starts there
};

// The well-formed UTF-8 sequence starting at s[i]: its code point and byte
// length (1 to 4). Length 0 for a stray continuation byte, overlong form,
// surrogate, truncated sequence or a value beyond U+10FFFF. Requires
// i < s.size().
Utf8Rune DecodeUtf8(std::string_view s, std::size_t i);

// The length of a well-formed sequence whose first byte is `lead` (1 to 4),
// or 0 when `lead` starts none. For readers that must know how many bytes to
// fetch before they can decode.
std::size_t Utf8LengthFromLead(unsigned char lead);

// DecodeUtf8(s, i).length.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i);

// True when all of `s` is well-formed UTF-8.
bool IsValidUtf8(std::string_view s);

// `s` with every byte that does not belong to a well-formed sequence replaced
// by U+FFFD. Valid input comes back unchanged.
std::string RepairUtf8(std::string_view s);

// Appends the UTF-8 form of `code` (which must be at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t code);

// Unicode White_Space: ASCII tab to carriage return and space, U+0085,
// U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool IsUnicodeSpace(char32_t code);

// The controls that reorder what follows them on the screen: U+061C,
// U+200E, U+200F, U+202A-U+202E, U+2066-U+2069.
bool IsBidiControl(char32_t code);

// What a terminal acts on instead of showing: the C0 controls but tab and
// line feed, DEL, C1 (U+0080-U+009F, NEL included), the line and paragraph
// separators (U+2028, U+2029) and the bidirectional controls (U+061C,
// U+200E, U+200F, U+202A-U+202E, U+2066-U+2069).
bool IsTerminalControl(char32_t code);

}  // namespace tt::base
