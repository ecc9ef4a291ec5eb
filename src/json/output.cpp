#include "json/output.hpp"

#include <cstdio>

namespace tt::json {

std::string Dump(const Document& doc) {
  const std::string text = doc.dump(2, ' ', false, Document::error_handler_t::replace);
  // The dump is well-formed UTF-8 whose structure is ASCII: DEL and the C1
  // characters (0xC2 0x80-0x9F) can only stand inside strings, where their
  // escape means the same.
  std::string out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    unsigned code = 0;
    if (c == 0x7F) {
      code = 0x7F;
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      code = next;
      ++i;
    } else {
      out += text[i];
      continue;
    }
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", code);
    out += escape;
  }
  out += '\n';
  return out;
}

}  // namespace tt::json
