/*
 * Quotes a word only when it is empty or holds a character outside a short list of plain ones.
 */
#include "platform/shell_quote.hpp"

#include <algorithm>

namespace tt::platform {

namespace {

bool plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '\\' ||
         c == '.' || c == '_' || c == '-' || c == ':' || c == '+' || c == ',' || c == '@';
}

}  // namespace

std::string ShellQuoted(std::string_view word) {
  if (!word.empty() && std::ranges::all_of(word, plain)) {
#ifdef _WIN32
    return std::string(word);
#else
    // A backslash escapes in a POSIX shell.
    if (word.find('\\') == std::string_view::npos) return std::string(word);
#endif
  }
#ifdef _WIN32
  return "\"" + std::string(word) + "\"";
#else
  std::string out = "'";
  // Inside single quotes nothing can be escaped, so the quote is closed, an escaped one added and
  // the quoting reopened: it's becomes 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
#endif
}

}  // namespace tt::platform
