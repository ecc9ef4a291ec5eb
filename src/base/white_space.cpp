/*
 * Finds white space in UTF-8 text for splitting and trimming. SplitFields and TrimSpace walk
 * forward with SpaceLengthAt, passing a space code point as a whole and anything else byte by
 * byte. Both return views into the caller's text.
 */
#include "base/white_space.hpp"

#include "base/utf8.hpp"

namespace tt::base {

std::size_t SpaceLengthAt(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  const Utf8Rune r = DecodeUtf8(s, i);
  return r.Length > 0 && IsUnicodeSpace(r.Code) ? r.Length : 0;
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
      // Landing inside a longer character does no harm: a continuation byte decodes to length 0
      // and so never counts as space.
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
  return s.substr(begin, end - begin);
}

}  // namespace tt::base
