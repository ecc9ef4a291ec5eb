#include "support/screen.hpp"

#include <vector>

namespace tt::test {

namespace {

void trimEnd(std::string& line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
}

}  // namespace

std::string Screen(std::string_view bytes) {
  // Each cell holds one character's bytes (a UTF-8 sequence, or a colour
  // sequence glued to the character after it).
  std::vector<std::string> cells;
  std::string pending;  // escape sequence waiting for its character
  std::size_t col = 0;
  std::string out;
  auto endLine = [&] {
    std::string line;
    for (const auto& c : cells) line += c;
    line += pending;
    pending.clear();
    trimEnd(line);
    out += line;
    cells.clear();
    col = 0;
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1b') {
      std::size_t end = i + 1;
      while (end < bytes.size() && !((bytes[end] >= 'A' && bytes[end] <= 'Z') || (bytes[end] >= 'a' && bytes[end] <= 'z')))
        ++end;
      pending.append(bytes.substr(i, end + 1 - i));
      i = end;
    } else if (c == '\n') {
      endLine();
      out += '\n';
    } else if (c == '\r') {
      col = 0;
    } else if (c == '\b') {
      if (col > 0) --col;
    } else if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && col > 0) {
      cells[col - 1] += c;  // continues the character before
    } else {
      if (col >= cells.size()) cells.resize(col + 1, " ");
      cells[col] = pending + c;
      pending.clear();
      ++col;
    }
  }
  endLine();
  return out;
}

}  // namespace tt::test
