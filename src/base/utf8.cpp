#include "base/utf8.hpp"

namespace tt::base {

std::size_t Utf8LengthFromLead(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

Utf8Char DecodeUtf8(std::string_view s) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(0);
  const std::size_t n = Utf8LengthFromLead(c);
  if (n == 1) return {c, 1, true};
  if (n == 0 || n > s.size()) return {};
  // The second byte's range also excludes overlong forms, surrogates and
  // values beyond U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c == 0xE0) lo = 0xA0;
  if (c == 0xED) hi = 0x9F;
  if (c == 0xF0) lo = 0x90;
  if (c == 0xF4) hi = 0x8F;
  if (b(1) < lo || b(1) > hi) return {};
  char32_t code = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    if (k > 1 && (b(k) < 0x80 || b(k) > 0xBF)) return {};
    code = (code << 6) | (b(k) & 0x3F);
  }
  return {code, n, true};
}

bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    Utf8Char ch = DecodeUtf8(s.substr(i));
    if (!ch.valid) return false;
    i += ch.length;
  }
  return true;
}

std::string RepairUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    Utf8Char ch = DecodeUtf8(s.substr(i));
    if (ch.valid) {
      out.append(s.substr(i, ch.length));
    } else {
      out += kReplacementUtf8;
    }
    i += ch.length;
  }
  return out;
}

bool IsWhiteSpace(char32_t r) {
  return (r >= 0x09 && r <= 0x0D) || r == 0x20 || r == 0x85 || r == 0xA0 || r == 0x1680 ||
         (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029 || r == 0x202F || r == 0x205F ||
         r == 0x3000;
}

}  // namespace tt::base
