/*
 * Compares mod ids byte by byte, folding only A to Z, so the locale has no influence.
 */
#include "mod/mod_id.hpp"

#include <algorithm>

namespace tt::mod {

bool SameModID(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace tt::mod
