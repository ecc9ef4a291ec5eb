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
  // The dump is well-formed UTF-8 whose structure is ASCII: characters a
  // terminal acts on can only stand inside strings, where their escape means
  // the same. JSON escapes C0 itself.
  std::string out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size();) {
    const base::Utf8Rune r = base::DecodeUtf8(text, i);
    const std::size_t length = r.Length == 0 ? 1 : r.Length;
    if (r.Length != 0 && r.Code >= 0x7F && base::IsTerminalControl(r.Code)) {
      char escape[16];  // every such character is in the basic plane: four digits
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(r.Code));
      out += escape;
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  out += '\n';
  return out;
}

}  // namespace tt::json
