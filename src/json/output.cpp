#include "json/output.hpp"

#include <cstdio>

#include "base/utf8.hpp"

namespace tt::json {

namespace {

// Bytes that are not UTF-8 replaced the way the rest of the program does
// (one U+FFFD for each), in values and keys alike.
Document repaired(const Document& doc) {
  if (doc.is_string()) {
    const auto& s = doc.get_ref<const std::string&>();
    return base::IsValidUtf8(s) ? doc : Document(base::RepairUtf8(s));
  }
  if (doc.is_array()) {
    Document out = Document::array();
    for (const auto& e : doc) out.push_back(repaired(e));
    return out;
  }
  if (doc.is_object()) {
    Document out = Document::object();
    for (const auto& [key, value] : doc.items()) out[base::RepairUtf8(key)] = repaired(value);
    return out;
  }
  return doc;
}

}  // namespace

std::string Dump(const Document& doc) {
  // `replace` only as a last guard: repaired() leaves nothing for it.
  const std::string text = repaired(doc).dump(2, ' ', false, Document::error_handler_t::replace);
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
