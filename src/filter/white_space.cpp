/*
 * Recognises Unicode white space by its UTF-8 bytes, and splits and trims text with it.
 * SplitFields and TrimSpace step by the length SpaceLengthAt returns, or by one byte when it is 0.
 * Both return views into their argument, whose storage must outlive them.
 */
#include "filter/white_space.hpp"

namespace tt::filter {

std::size_t SpaceLengthAt(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  // char may be signed, and then a byte such as 0xC2 would be negative and match none of the tests
  // below.
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && i + 1 < s.size()) {
    const unsigned char c1 = byte(i + 1);
    return (c1 == 0x85 || c1 == 0xA0) ? 2 : 0;  // U+0085, U+00A0
  }
  // A sequence cut off by the end of the text falls through to 0 and counts as no space.
  if ((c == 0xE1 || c == 0xE2 || c == 0xE3) && i + 2 < s.size()) {
    const unsigned char c1 = byte(i + 1), c2 = byte(i + 2);
    if (c == 0xE1) return (c1 == 0x9A && c2 == 0x80) ? 3 : 0;  // U+1680
    if (c == 0xE3) return (c1 == 0x80 && c2 == 0x80) ? 3 : 0;  // U+3000
    if (c1 == 0x80) {
      // U+2000-U+200A, U+2028, U+2029, U+202F
      return ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF) ? 3 : 0;
    }
    if (c1 == 0x81) return c2 == 0x9F ? 3 : 0;  // U+205F
  }
  return 0;
}

std::vector<std::string_view> SplitFields(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  std::size_t start = std::string_view::npos;
  while (i < s.size()) {
    if (std::size_t n = SpaceLengthAt(s, i); n > 0) {
      if (start != std::string_view::npos) words.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
      i += n;
    } else {
      if (start == std::string_view::npos) start = i;
      // Stepping into the middle of a character does no harm: its later bytes are 0x80 to 0xBF,
      // which start no white space.
      ++i;
    }
  }
  if (start != std::string_view::npos) words.push_back(s.substr(start));
  return words;
}

std::string_view TrimSpace(std::string_view s) {
  std::size_t begin = 0;
  while (std::size_t n = SpaceLengthAt(s, begin)) begin += n;
  // Scan forward for the end of the last non-space code point: white space
  // is only recognisable from its first byte.
  std::size_t end = begin;
  for (std::size_t i = begin; i < s.size();) {
    if (std::size_t n = SpaceLengthAt(s, i); n > 0) {
      i += n;
    } else {
      end = ++i;
    }
  }
  // For " a b " begin is 1 and end is 4, giving "a b"; for blank text both equal the size and the
  // view is empty.
  return s.substr(begin, end - begin);
}

}  // namespace tt::filter
