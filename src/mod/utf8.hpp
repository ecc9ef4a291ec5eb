#pragma once
// UTF-8 checks for text that comes from mod authors, who don't always save
// their files as UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace tt::mod {

// Length of the well-formed UTF-8 sequence starting at s[i] (1 to 4), or 0
// when none starts there (stray continuation byte, overlong form, surrogate,
// truncated sequence, beyond U+10FFFF). Requires i < s.size().
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i);

// `s` with every byte that does not belong to a well-formed sequence replaced
// by U+FFFD. Valid input comes back unchanged.
std::string RepairUtf8(std::string_view s);

}  // namespace tt::mod
