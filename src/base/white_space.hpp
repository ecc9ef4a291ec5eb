#pragma once
// White space in UTF-8 text: ASCII white space and the other Unicode
// White_Space code points (U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000). Bytes that are not valid UTF-8 are never
// white space.

#include <string_view>
#include <vector>

namespace tt::base {

// The byte length of the white-space code point starting at s[i], or 0 when
// there is none there (also when i is at or past the end).
std::size_t SpaceLengthAt(std::string_view s, std::size_t i);

// The words of `s` between runs of white space; no word is empty, and blank
// text gives none. The views point into `s`.
std::vector<std::string_view> SplitFields(std::string_view s);

// `s` without leading and trailing white space.
std::string_view TrimSpace(std::string_view s);

}  // namespace tt::base
